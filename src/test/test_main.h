/*
 * test_main.h - the driver of zelkit's test program.
 */
#ifndef TEST_MAIN_H
#define TEST_MAIN_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Builds the suite "zelkit test" with the library's test cases, runs it on
 * standard output, destroys it and shuts the library down (ZK_Quit).
 * Returns 0 whatever the checks found, and -1, having written nothing and
 * shut nothing down, when the suite cannot be made.  argc and argv are not
 * read.
 */
int TestMain(int argc, char **argv);

/* TestMain with the report written onto fp instead of standard output. */
int TestMain_RunOn(FILE *fp);

#ifdef __cplusplus
}
#endif

#endif /* TEST_MAIN_H */
