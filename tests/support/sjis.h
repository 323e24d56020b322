// Text converted from UTF-8 to code page 932 (with iconv, Windows' own
// code-page tables, or on the web, whose iconv has no CP932, a table of the
// characters the tests use), independently of the bytes the library keeps:
// the Shift_JIS form of its messages (messages.h), and Shift_JIS input.
#pragma once

#include <cstddef>
#include <string>

namespace sjis {

// Converts UTF-8 text to CP932; aborts the test binary if that fails.
std::string FromUtf8(const std::string &utf8);

// One character of the tests' own table: its UTF-8 and its CP932 bytes.
struct TableRow {
    const char *utf8;
    const char *cp932;
};

// The table's rows and their count.
const TableRow *Table(size_t *count);

// Converts UTF-8 text through the table (ASCII as it is); aborts the test
// binary on a character the table lacks.
std::string FromUtf8ByTable(const std::string &utf8);

// "Failed '<condition>'.", the argument-check message.
std::string Failed(const std::string &condition);

} // namespace sjis
