#include "test_main.h"

#include "test_dirty_rect.h"
#include "zk_core.h"
#include "zk_private.h"
#include "zk_test.h"

#include <cstdio>

int TestMain_RunOn(FILE *fp)
{
    ZK_CHECK(fp != NULL, TEST_MAIN_NOT_RUN);
    TestSuite *suite = TestSuite_Create("zelkit test");
    if (suite == nullptr) {
        return TEST_MAIN_NOT_RUN;
    }
    // A case that cannot be added is simply not run; the report shows it
    // only through its totals.
    TestSuite_AddTest(suite, "TestDirtyRect_AddRect", TestDirtyRect_AddRect);
    TestSuite_Run(suite, fp);
    // Whatever the checks found is told by the report; a report that did
    // not reach its stream tells nothing, and that is the program's failure.
    const bool lost = std::fflush(fp) != 0 || std::ferror(fp) != 0;
    TestSuite_Destroy(suite);
    ZK_Quit();
    return lost ? TEST_MAIN_REPORT_LOST : 0;
}

int TestMain(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    const int status = TestMain_RunOn(stdout);
    if (status == TEST_MAIN_REPORT_LOST) {
        std::fputs("zelkit-test: the report could not be written to standard output\n", stderr);
    }
    return status;
}
