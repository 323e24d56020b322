/* Every public header, compiled as C11 with warnings as errors in CI: SDL
 * programs written in C include them as they are. */
#include "test_dirty_rect.h"
#include "test_main.h"
#include "zk_array.h"
#include "zk_core.h"
#include "zk_dirty_grid.h"
#include "zk_dirty_rect.h"
#include "zk_pool.h"
#include "zk_rect.h"
#include "zk_sdl.h"
#include "zk_string.h"
#include "zk_test.h"

int zelkit_c_headers_compile(void);

int zelkit_c_headers_compile(void)
{
    ZK_Rect a = {0, 0, 10, 10};
    ZK_Rect b = {5, 5, 10, 10};
    ZK_Rect u;
    return ZK_Rect_Union(&u, &a, &b) + (int)sizeof(ZK_DirtyRect) + (int)sizeof(TestSuite) + ZK_DIRTYGRID_ALL;
}
