/*
 * Records each wrapped SDL_Quit call in a log created on first use, then forwards the call.
 */
#include "sdl_hook.h"

extern "C" {
void __real_SDL_Quit(void);
void __wrap_SDL_Quit(void);
}

extern "C" void __wrap_SDL_Quit(void)
{
    sdl_hook::Events().push_back("SDL_Quit");
    __real_SDL_Quit();
}

namespace sdl_hook {

std::vector<std::string> &Events()
{
    static std::vector<std::string> events;
    return events;
}

} // namespace sdl_hook
