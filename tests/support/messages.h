// The library's fixed messages in the form this build keeps them (ZK_MESSAGES
// of zk_config.h), made here from their readable Japanese text and
// independently of the bytes the library keeps, so a test compares the two:
// converted to CP932 for Shift_JIS, taken as written (UTF-8) for UTF-8, and
// looked up in the tests' own English table for English.
#pragma once

#include <string>

namespace msg {

// The message whose readable text is japanese (UTF-8, the routine's name
// and colon included), in this build's form.  Aborts the test binary when
// the text cannot be converted or has no English entry.
std::string Text(const std::string &japanese);

// "メモリ確保に失敗しました。orz" in this build's form.
extern const std::string kOutOfMemory;

} // namespace msg
