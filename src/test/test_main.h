/*
 * test_main.h - the driver of zelkit's test program.
 */
#ifndef TEST_MAIN_H
#define TEST_MAIN_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The status of a run whose report did not reach its stream. */
#define TEST_MAIN_REPORT_LOST 1

/* The status of a run that never started: a null stream, or a suite that
 * could not be made. */
#define TEST_MAIN_NOT_RUN (-1)

/*
 * Builds the suite "zelkit test" with the library's test cases, runs it on
 * standard output, destroys it and shuts the library down (ZK_Quit).
 * Returns 0 whatever the checks found, and TEST_MAIN_NOT_RUN (-1), having
 * written nothing and shut nothing down, when the suite cannot be made.
 * argc and argv are not read.
 *
 * Threads: it calls ZK_Quit, so run it once, on the thread that owns SDL
 * (the main thread), once no other thread uses the library.
 *
 * A report that did not reach standard output (a write or the flush after
 * the run failed: the output is full, closed, or a pipe whose reader has
 * gone) is the program's failure, not a finding of the checks: the run goes
 * on to the end, one line on standard error says so, and the status is
 * TEST_MAIN_REPORT_LOST (1).  SIGPIPE is left as the process found it: at
 * its default, writing to a closed pipe ends the program by that signal, as
 * for any filter; when it is ignored, the status is 1.
 */
int TestMain(int argc, char **argv);

/*
 * TestMain with the report written onto fp instead of standard output, and
 * without the line on standard error: returns 0, TEST_MAIN_NOT_RUN, or
 * TEST_MAIN_REPORT_LOST when a write or the flush of fp failed, or fp's
 * error indicator was already set.  A null fp is refused before anything
 * runs, with "Failed 'fp != NULL'." and TEST_MAIN_NOT_RUN: no suite is made
 * and ZK_Quit is not called.
 */
int TestMain_RunOn(FILE *fp);

#ifdef __cplusplus
}
#endif

#endif /* TEST_MAIN_H */
