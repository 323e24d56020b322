// The library's fixed messages, converted here from their readable UTF-8
// text to code page 932 (with iconv, or Windows' own code-page tables),
// independently of the bytes the library keeps, so a test compares the two.
#pragma once

#include <string>

namespace sjis {

// Converts UTF-8 text to CP932; aborts the test binary if that fails.
std::string FromUtf8(const std::string &utf8);

// "Failed '<condition>'.", the argument-check message.
std::string Failed(const std::string &condition);

extern const std::string kOutOfMemory;

} // namespace sjis
