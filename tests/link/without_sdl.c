/*
 * A tool that uses only the containers, the pools and the geometry, built
 * as C and linked against the plain library archive with no SDL at all: it
 * links because nothing it calls pulls in ZK_Quit, the library's only call
 * into SDL.  Exits 0 when everything worked.
 */
#include "zk_array.h"
#include "zk_core.h"
#include "zk_dirty_rect.h"
#include "zk_pool.h"
#include "zk_rect.h"
#include "zk_string.h"

#include <stdio.h>
#include <string.h>

int main(void)
{
    ZK_Array *array = ZK_Array_Create(NULL, NULL);
    ZK_String *text = ZK_String_Create("no SDL");
    ZK_DirtyRect *dirty = ZK_DirtyRect_Create(4);
    const ZK_Rect box = {1, 2, 3, 4};
    int failures = 0;
    if (array == NULL || text == NULL || dirty == NULL) {
        fprintf(stderr, "a record could not be made: %s\n", ZK_GetError());
        return 1;
    }
    failures += ZK_Array_Insert(array, 0, text) != 0;
    failures += strcmp(ZK_String_CStr(ZK_Array_Get(array, 0)), "no SDL") != 0;
    failures += ZK_DirtyRect_AddRect(dirty, &box) != 0 || ZK_DirtyRect_GetSize(dirty) != 1;
    failures += ZK_Array_Get(array, 5) != NULL || ZK_GetError()[0] == '\0';
    if (ZK_PoolRegistry_Install() == 0) {
        void *object = ZK_Pool_Alloc(16);
        failures += object == NULL || ZK_Pool_Free(object) != 0;
        ZK_PoolRegistry_Uninstall();
    } else {
        ++failures;
    }
    ZK_Array_Destroy(array);
    ZK_String_Destroy(text);
    ZK_DirtyRect_Destroy(dirty);
    if (failures != 0) {
        fprintf(stderr, "%d checks failed; last error: %s\n", failures, ZK_GetError());
    }
    return failures != 0;
}
