// The shared resource and the library shutdown: the library's only call
// into SDL, in an object of its own, so a program that uses only the
// containers, the pools or the geometry links without SDL.
#include "zk_config.h"
#include "zk_core.h"

#include ZK_SDL_HEADER

#include <cstdlib>

ZK_Resource *zk_shared_resource;
uint32_t zk_shared_resource_aux;
int32_t zk_resource_count;

void ZK_Quit(void)
{
    ZK_Resource *resource = zk_shared_resource;
    if (resource != nullptr) {
        // Forgotten before release is called: a release that calls ZK_Quit
        // again finds no resource, and one it installs stays installed.
        zk_shared_resource_aux = 0;
        zk_shared_resource = nullptr;
        if (--resource->ref_count <= 0) {
            // ops is valid whenever handle is set; that is the installer's
            // promise, so it is read only then.
            if (resource->handle != nullptr && resource->ops->release != nullptr) {
                resource->ops->release(resource->handle);
            }
            std::free(resource);
            --zk_resource_count;
        }
    }
    SDL_Quit();
}
