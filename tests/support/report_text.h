// A suite's report as TestSuite_Run writes it, read back, and the pieces a
// test builds the expected report from.
#pragma once

#include "mem_stream.h"
#include "zk_test.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace report_text {

// Runs suite and returns what it wrote.
inline std::string RunSuite(TestSuite *suite)
{
    char *data = nullptr;
    size_t size = 0;
    FILE *fp = mem_stream::Open(&data, &size);
    if (fp == nullptr) {
        return "(no stream)";
    }
    TestSuite_Run(suite, fp);
    mem_stream::Close(fp);
    std::string text = data != nullptr ? std::string(data, size) : "(not read back)";
    std::free(data);
    return text;
}

// One failure's block.
inline std::string Block(const std::string &file, int line, const std::string &message)
{
    return "  Fail !!!\n    file:    " + file + "(" + std::to_string(line) + ")\n    message: " + message + "\n";
}

// The totals that end a report.
inline std::string Totals(int passed, int failed)
{
    return "\n    passed " + std::to_string(passed) + ", failed " + std::to_string(failed) + ".\n";
}

} // namespace report_text
