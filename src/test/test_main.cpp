#include "test_main.h"

#include "test_dirty_rect.h"
#include "zk_core.h"
#include "zk_test.h"

int TestMain_RunOn(FILE *fp)
{
    TestSuite *suite = TestSuite_Create("zelkit test");
    if (suite == nullptr) {
        return -1;
    }
    // A case that cannot be added is simply not run; the report shows it
    // only through its totals.
    TestSuite_AddTest(suite, "TestDirtyRect_AddRect", TestDirtyRect_AddRect);
    TestSuite_Run(suite, fp);
    TestSuite_Destroy(suite);
    ZK_Quit();
    return 0;
}

int TestMain(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    return TestMain_RunOn(stdout);
}
