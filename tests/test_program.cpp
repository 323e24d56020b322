// zelkit-test as a process: its standard output byte for byte and its exit
// status.
#include <gtest/gtest.h>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#elif !defined(_WIN32)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace {

// The C runtime writes a line end of a text-mode stream, as standard output
// is, as CR LF on Windows.
#ifdef _WIN32
const char kLineEnd[] = "\r\n";
#else
const char kLineEnd[] = "\n";
#endif

std::string Lines(std::initializer_list<const char *> lines)
{
    std::string text;
    for (const char *line : lines) {
        text += line;
        text += kLineEnd;
    }
    return text;
}

struct ProgramRun {
    std::string output;
    int status;
};

#ifdef __EMSCRIPTEN__

// The program's output, up to its size, and its status, from node's own
// child process: the program is a module run by the node that runs this
// one (a wasm module has no popen).  The body is JavaScript, which
// clang-format would take for C++.
// clang-format off
EM_JS(int, RunUnderNode, (const char *program, char *output, int size, int *length), {
    const run = require("child_process").spawnSync(process.execPath, [UTF8ToString(program)]);
    const bytes = run.stdout || new Uint8Array(0);
    const kept = Math.min(bytes.length, size);
    HEAPU8.set(bytes.subarray(0, kept), output);
    HEAP32[length >> 2] = kept;
    return typeof run.status === "number" ? run.status : -1;
});
// clang-format on

ProgramRun RunProgram()
{
    char buffer[4096];
    int length = 0;
    ProgramRun run{{}, RunUnderNode(ZELKIT_TEST_PROGRAM, buffer, sizeof buffer, &length)};
    run.output.assign(buffer, static_cast<size_t>(length));
    return run;
}

#else

ProgramRun RunProgram()
{
    ProgramRun run{{}, -1};
#ifdef _WIN32
    // _popen hands the command to cmd.exe, which wants backslashes; the
    // quotes keep a path with spaces whole.  Read in binary, the output's
    // bytes arrive as the program wrote them.
    std::string command = ZELKIT_TEST_PROGRAM;
    for (char &c : command) {
        if (c == '/') {
            c = '\\';
        }
    }
    FILE *pipe = _popen(("\"" + command + "\"").c_str(), "rb");
#else
    FILE *pipe = popen(ZELKIT_TEST_PROGRAM, "r");
#endif
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, n);
    }
#ifdef _WIN32
    run.status = _pclose(pipe); // the command's exit status
#else
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    return run;
}

#endif

} // namespace

TEST(Program, PrintsTheThreeLineReportAndExitsZero)
{
    const ProgramRun run = RunProgram();
    EXPECT_EQ(run.output, Lines({"testing TestDirtyRect_AddRect...", "", "    passed 11, failed 0."}));
    EXPECT_EQ(run.status, 0);
}

// Not on Windows: these runs are made with fork, /dev/full and SIGPIPE,
// none of which it has.  Not on the web: a module's standard output is
// node's console, whose writes do not fail in the program.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)

namespace {

// Where the program's standard output goes in a run that cannot write it.
enum class Output { kDevFull, kClosed, kClosedPipe };

struct LostRun {
    int status;      // exit status, or -1 when ended by a signal
    int signal;      // the signal that ended it, or 0
    std::string err; // its standard error
};

// Runs the program with its standard output unable to take the report and
// SIGPIPE ignored or at its default, and collects its standard error.
LostRun RunLosingTheReport(Output output, bool ignore_sigpipe)
{
    LostRun run{-1, 0, {}};
    int err_pipe[2];
    int out_pipe[2];
    if (pipe(err_pipe) != 0 || pipe(out_pipe) != 0) {
        return run;
    }
    // A pipe whose reader has gone before the program writes.
    close(out_pipe[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGPIPE, ignore_sigpipe ? SIG_IGN : SIG_DFL);
        dup2(err_pipe[1], 2);
        if (output == Output::kDevFull) {
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, 1);
        } else if (output == Output::kClosed) {
            close(1);
        } else {
            dup2(out_pipe[1], 1);
        }
        execl(ZELKIT_TEST_PROGRAM, ZELKIT_TEST_PROGRAM, static_cast<char *>(nullptr));
        _exit(127);
    }
    close(err_pipe[1]);
    close(out_pipe[1]);
    char buffer[512];
    ssize_t n;
    while ((n = read(err_pipe[0], buffer, sizeof buffer)) > 0) {
        run.err.append(buffer, static_cast<size_t>(n));
    }
    close(err_pipe[0]);
    int raw = 0;
    if (waitpid(pid, &raw, 0) == pid) {
        if (WIFEXITED(raw)) {
            run.status = WEXITSTATUS(raw);
        } else if (WIFSIGNALED(raw)) {
            run.signal = WTERMSIG(raw);
        }
    }
    return run;
}

} // namespace

// A report that reached nothing is the program's failure: status 1 and one
// line on standard error.  SIGPIPE is left as the program found it, so at its
// default a closed pipe ends the program by that signal.
TEST(Program, ALostReportEndsWithStatusOneAndSaysSo)
{
    const std::string said = "zelkit-test: the report could not be written to standard output\n";
    struct {
        const char *name;
        Output output;
        bool ignore_sigpipe;
        int status;
        int signal;
    } cases[] = {
        {"full device", Output::kDevFull, false, 1, 0},
        {"closed output", Output::kClosed, false, 1, 0},
        {"closed pipe, SIGPIPE ignored", Output::kClosedPipe, true, 1, 0},
        {"closed pipe, SIGPIPE at its default", Output::kClosedPipe, false, -1, SIGPIPE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LostRun run = RunLosingTheReport(c.output, c.ignore_sigpipe);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(run.err, c.signal == 0 ? said : "");
    }
}

#endif
