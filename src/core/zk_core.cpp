#include "zk_core.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char zk_last_error[ZK_ERROR_CAPACITY];
ZK_Resource *zk_shared_resource;
uint32_t zk_shared_resource_aux;
int32_t zk_resource_count;

void ZK_SetError(const char *format, ...)
{
    // Formatting into a local buffer first lets an argument point into
    // zk_last_error itself (ZK_SetError("...%s", ZK_GetError())).
    char buffer[ZK_ERROR_CAPACITY];
    va_list args;
    va_start(args, format);
    int needed = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);

    size_t length = 0;
    if (needed > 0) {
        // The stored text is what lies before the terminator: at most
        // capacity - 1 bytes, and shorter than the output when a %c of 0
        // put a zero byte inside it.  The line ends to remove are the ones
        // at the end of that text.
        length = std::strlen(buffer);
    }
    while (length > 0 && (buffer[length - 1] == '\r' || buffer[length - 1] == '\n')) {
        --length;
    }
    std::memcpy(zk_last_error, buffer, length);
    zk_last_error[length] = '\0';
}

const char *ZK_GetError(void)
{
    return zk_last_error;
}

void ZK_Quit(void)
{
    ZK_Resource *resource = zk_shared_resource;
    if (resource != nullptr) {
        if (--resource->ref_count <= 0) {
            // ops is valid whenever handle is set; that is the installer's
            // promise, so it is read only then.
            if (resource->handle != nullptr && resource->ops->release != nullptr) {
                resource->ops->release(resource->handle);
            }
            std::free(resource);
            --zk_resource_count;
        }
        zk_shared_resource_aux = 0;
        zk_shared_resource = nullptr;
    }
    SDL_Quit();
}
