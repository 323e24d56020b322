// Fuzzer for the test harness under test cases that install and uninstall a
// pool registry, make strings from it, and add cases to and take cases out
// of their own suite while it runs.
//
// The report is compared with a model of the runner written plainly here:
// it walks the case list by index, taken again before every case; each case
// line is followed by every failure of that case, in order, with its own
// line number; the totals sum every case that ran.  Every heap block is back
// after the suite is destroyed and the registry uninstalled.
//
// Input: a byte n, the number of scripts (n % 4 + 1), then each script: a
// length byte (len % 16) and that many op bytes.  Case i of the suite runs
// script i; cases added while the suite runs (at most 8 cases in all) run the
// script the op names.  An op byte does op % 8, with arg = op / 8:
//   0  a check that holds
//   1  a check that fails, on a line of its own
//   2  install a registry when none is
//   3  uninstall the registry
//   4  make a string (from the pools while a registry is installed) and
//      destroy it
//   5  erase the case's own entry from the suite (when still listed), and
//      stop the script
//   6  add a case running script arg % n
//   7  erase the entry at index arg % size (when the list is not empty); the
//      script goes on, even when that was its own case
#include "fuzz_support.h"

#include "alloc_hook.h"
#include "zk_pool.h"
#include "zk_string.h"
#include "zk_test.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kMaxScripts = 4;
constexpr int kMaxCases = 8;
const char *const kNames[kMaxScripts] = {"s0", "s1", "s2", "s3"};

std::vector<uint8_t> scripts[kMaxScripts];
int script_count;

// Every case made in this run, by its result, and the script it runs.
struct Case {
    TestResult *result;
    int script;
};
Case cases[kMaxCases];
int case_count;

TestSuite *suite;
int next_line;

int IndexOf(TestResult *result)
{
    for (int i = 0; i < ZK_Array_GetSize(suite->cases); ++i) {
        if (static_cast<TestCase *>(ZK_Array_Get(suite->cases, i))->result == result) {
            return i;
        }
    }
    return -1;
}

void RunScript(TestResult *result);

void AddCase(int script)
{
    FUZZ_CHECK(TestSuite_AddTest(suite, kNames[script], RunScript) == 0);
    const int last = ZK_Array_GetSize(suite->cases) - 1;
    cases[case_count++] = {static_cast<TestCase *>(ZK_Array_Get(suite->cases, last))->result, script};
}

void RunScript(TestResult *result)
{
    int script = -1;
    for (int k = 0; k < case_count; ++k) {
        if (cases[k].result == result) {
            script = cases[k].script;
        }
    }
    FUZZ_CHECK(script >= 0);
    for (const uint8_t op : scripts[script]) {
        const int arg = op / 8;
        switch (op % 8) {
        case 0:
            TEST_CHECK(result, 1);
            break;
        case 1:
            TestResult_Check(result, 0, "h.c", next_line++, "m");
            break;
        case 2:
            if (zk_pool_registry == nullptr) {
                FUZZ_CHECK(ZK_PoolRegistry_Install() == 0);
            }
            break;
        case 3:
            ZK_PoolRegistry_Uninstall();
            break;
        case 4:
            ZK_String_Destroy(ZK_String_Create("pooled"));
            break;
        case 5: {
            const int i = IndexOf(result);
            if (i >= 0) {
                FUZZ_CHECK(ZK_Array_Erase(suite->cases, i, i + 1) == 0);
            }
            return;
        }
        case 6:
            if (case_count < kMaxCases) {
                AddCase(arg % script_count);
            }
            break;
        default: {
            const int size = ZK_Array_GetSize(suite->cases);
            if (size > 0) {
                const int i = arg % size;
                FUZZ_CHECK(ZK_Array_Erase(suite->cases, i, i + 1) == 0);
            }
            break;
        }
        }
    }
}

std::string Block(int line)
{
    return "  Fail !!!\n    file:    h.c(" + std::to_string(line) + ")\n    message: m\n";
}

// The report by the runner's rules, from the scripts alone.
std::string Model()
{
    std::vector<int> made;   // script of each case, in the order made
    std::vector<int> listed; // the suite's list, as indices into made
    for (int k = 0; k < script_count; ++k) {
        listed.push_back(static_cast<int>(made.size()));
        made.push_back(k);
    }
    std::string report;
    int passed = 0;
    int failed = 0;
    int line = 1;
    for (size_t i = 0; i < listed.size(); ++i) {
        const int self = listed[i];
        std::string blocks;
        for (const uint8_t op : scripts[made[static_cast<size_t>(self)]]) {
            const int arg = op / 8;
            const int kind = op % 8;
            if (kind == 0) {
                ++passed;
            } else if (kind == 1) {
                blocks += Block(line++);
                ++failed;
            } else if (kind == 5) {
                // The walk goes on at the next index: the case after this
                // one is skipped in this run.
                const auto at = std::find(listed.begin(), listed.end(), self);
                if (at != listed.end()) {
                    listed.erase(at);
                }
                break;
            } else if (kind == 6 && made.size() < static_cast<size_t>(kMaxCases)) {
                listed.push_back(static_cast<int>(made.size()));
                made.push_back(arg % script_count);
            } else if (kind == 7 && !listed.empty()) {
                listed.erase(listed.begin() + arg % static_cast<int>(listed.size()));
            }
        }
        report += "testing " + std::string(kNames[made[static_cast<size_t>(self)]]) + "...\n" + blocks;
    }
    return report + "\n    passed " + std::to_string(passed) + ", failed " + std::to_string(failed) + ".\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    script_count = in.U8() % kMaxScripts + 1;
    for (int k = 0; k < script_count; ++k) {
        const int length = in.U8() % 16;
        scripts[k].clear();
        for (int j = 0; j < length; ++j) {
            scripts[k].push_back(in.U8());
        }
    }
    const std::string expected = Model();

    alloc_hook::Scope hook;
    suite = TestSuite_Create("fuzz");
    FUZZ_CHECK(suite != nullptr);
    case_count = 0;
    for (int k = 0; k < script_count; ++k) {
        AddCase(k);
    }
    char *text = nullptr;
    size_t text_size = 0;
    FILE *fp = open_memstream(&text, &text_size);
    FUZZ_CHECK(fp != nullptr);
    next_line = 1;
    TestSuite_Run(suite, fp);
    std::fclose(fp);
    const std::string report(text, text_size);
    std::free(text);
    if (report != expected) {
        std::fprintf(stderr, "report:\n%s\nmodel:\n%s\n", report.c_str(), expected.c_str());
    }
    FUZZ_CHECK(report == expected);
    TestSuite_Destroy(suite);
    ZK_PoolRegistry_Uninstall();
    FUZZ_CHECK(alloc_hook::Live() == 0);
    return 0;
}
