// Fuzzer for the test harness under test cases that install and uninstall a
// pool registry, make strings from it, and take themselves out of their
// suite while it runs.
//
// The report is compared with a model of the runner written plainly here:
// it walks the case list by index, taken again before every case; each case
// line is followed by every failure of that case, in order, with its own
// line number; the totals sum every case that ran.  Every heap block is back
// after the suite is destroyed and the registry uninstalled.
//
// Input: a byte n, the number of cases (n % 4 + 1), then each case's script:
// a length byte (len % 16) and that many op bytes, op % 6:
//   0  a check that holds
//   1  a check that fails, on a line of its own
//   2  install a registry when none is
//   3  uninstall the registry
//   4  make a string (from the pools while a registry is installed) and
//      destroy it
//   5  erase the case's own entry from the suite, and stop the script
#include "fuzz_support.h"

#include "alloc_hook.h"
#include "zk_pool.h"
#include "zk_string.h"
#include "zk_test.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kMaxCases = 4;
const char *const kNames[kMaxCases] = {"c0", "c1", "c2", "c3"};

struct Script {
    std::vector<uint8_t> ops;
    TestResult *result = nullptr; // the case's, to find it when it runs
};

Script scripts[kMaxCases];
int script_count;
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

void RunScript(TestResult *result)
{
    const Script *script = nullptr;
    for (int k = 0; k < script_count; ++k) {
        if (scripts[k].result == result) {
            script = &scripts[k];
        }
    }
    FUZZ_CHECK(script != nullptr);
    for (const uint8_t op : script->ops) {
        switch (op % 6) {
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
        default: {
            const int i = IndexOf(result);
            FUZZ_CHECK(i >= 0);
            FUZZ_CHECK(ZK_Array_Erase(suite->cases, i, i + 1) == 0);
            return;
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
    std::vector<int> list;
    for (int k = 0; k < script_count; ++k) {
        list.push_back(k);
    }
    std::string report;
    int passed = 0;
    int failed = 0;
    int line = 1;
    for (size_t i = 0; i < list.size(); ++i) {
        const int k = list[i];
        report += "testing " + std::string(kNames[k]) + "...\n";
        for (const uint8_t op : scripts[k].ops) {
            if (op % 6 == 0) {
                ++passed;
            } else if (op % 6 == 1) {
                report += Block(line++);
                ++failed;
            } else if (op % 6 == 5) {
                // The walk goes on at the next index: the case after this
                // one is skipped in this run.
                list.erase(list.begin() + static_cast<long>(i));
                break;
            }
        }
    }
    return report + "\n    passed " + std::to_string(passed) + ", failed " + std::to_string(failed) + ".\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    script_count = in.U8() % kMaxCases + 1;
    for (int k = 0; k < script_count; ++k) {
        const int length = in.U8() % 16;
        scripts[k].ops.clear();
        for (int j = 0; j < length; ++j) {
            scripts[k].ops.push_back(in.U8());
        }
    }
    const std::string expected = Model();

    alloc_hook::Scope hook;
    suite = TestSuite_Create("fuzz");
    FUZZ_CHECK(suite != nullptr);
    for (int k = 0; k < script_count; ++k) {
        FUZZ_CHECK(TestSuite_AddTest(suite, kNames[k], RunScript) == 0);
        scripts[k].result = static_cast<TestCase *>(ZK_Array_Get(suite->cases, k))->result;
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
