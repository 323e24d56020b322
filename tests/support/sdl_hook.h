// Observing SDL_Quit in the test binary, which is linked with
// -Wl,--wrap=SDL_Quit: every call from the library is recorded in the event
// log before it reaches SDL's real SDL_Quit.
#pragma once

#include <string>
#include <vector>

namespace sdl_hook {

// Events in the order they happened; SDL_Quit appends "SDL_Quit", and a
// test may append its own (a release callback, say) to check the order.
std::vector<std::string> &Events();

} // namespace sdl_hook
