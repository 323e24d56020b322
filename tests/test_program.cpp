// zelkit-test as a process: its standard output byte for byte and its exit
// status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ProgramRun {
    std::string output;
    int status;
};

ProgramRun RunProgram()
{
    ProgramRun run{{}, -1};
    FILE *pipe = popen(ZELKIT_TEST_PROGRAM, "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, n);
    }
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

} // namespace

TEST(Program, PrintsTheThreeLineReportAndExitsZero)
{
    const ProgramRun run = RunProgram();
    EXPECT_EQ(run.output, "testing TestDirtyRect_AddRect...\n\n    passed 11, failed 0.\n");
    EXPECT_EQ(run.status, 0);
}
