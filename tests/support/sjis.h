// Text converted from UTF-8 to code page 932 (with iconv, or Windows' own
// code-page tables), independently of the bytes the library keeps: the
// Shift_JIS form of its messages (messages.h), and Shift_JIS input.
#pragma once

#include <string>

namespace sjis {

// Converts UTF-8 text to CP932; aborts the test binary if that fails.
std::string FromUtf8(const std::string &utf8);

// "Failed '<condition>'.", the argument-check message.
std::string Failed(const std::string &condition);

} // namespace sjis
