/*
 * Turns a Japanese message into the form that ZK_MESSAGES selects at compile time, through a
 * converter, unchanged, or by a map lookup. kOutOfMemory takes the same path before main, so what
 * Text depends on must work that early.
 */
#include "messages.h"

#include "sjis.h"
#include "zk_config.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace msg {

namespace {

// The English form of each message, typed here from the Japanese one as a
// reader would translate it; the routine's name and colon stay in front.
const std::map<std::string, std::string> &EnglishTexts()
{
    // A local static is built on the first call, so the map is ready even when the initializer of
    // kOutOfMemory asks for it.
    static const std::map<std::string, std::string> texts = {
        {"メモリ確保に失敗しました。orz", "Failed to allocate memory."},
        {"ZK_Array_Insert: 与えられたイテレータがおかしいです。", "ZK_Array_Insert: The given iterator is invalid."},
        {"ZK_Array_Insert: オブジェクトの初期化に失敗しました。", "ZK_Array_Insert: Failed to initialize the object."},
        {"ZK_Array_Set: オブジェクトの初期化に失敗しました。", "ZK_Array_Set: Failed to initialize the object."},
        {"ZK_Array_Get: 配列要素を取得できません。", "ZK_Array_Get: Cannot get the array element."},
        {"ZK_Rect_Union: r1, r2が共にNULLです。", "ZK_Rect_Union: r1 and r2 are both NULL."},
        {"ZK_Rect_Intersect: r1, r2が共にNULLです。", "ZK_Rect_Intersect: r1 and r2 are both NULL."},
        {"ZK_DirtyRect_AddRect: 矩形がNULLです。", "ZK_DirtyRect_AddRect: The rectangle is NULL."},
        {"ZK_DirtyGrid_AddRect: 矩形がNULLです。", "ZK_DirtyGrid_AddRect: The rectangle is NULL."},
        {"ZK_DirtyGrid_Test: 矩形がNULLです。", "ZK_DirtyGrid_Test: The rectangle is NULL."},
        {"ZK_Pool_Destroy: プールがレジストリに登録されています。",
         "ZK_Pool_Destroy: The pool is registered in the registry."},
        {"ZK_String_AppendFormat: 書式を展開できません。", "ZK_String_AppendFormat: Cannot expand the format."},
        {"ZK_String_CreateFormat: 書式を展開できません。", "ZK_String_CreateFormat: Cannot expand the format."},
    };
    return texts;
}

// Only the English build calls this; the attribute keeps the others free of an unused-function
// warning.
[[maybe_unused]] std::string English(const std::string &japanese)
{
    // The match is byte for byte on the whole text, prefix included, so ZK_Array_Insert and
    // ZK_Array_Set need separate rows for the same sentence.
    const auto found = EnglishTexts().find(japanese);
    if (found == EnglishTexts().end()) {
        std::fprintf(stderr, "no English text for \"%s\" in tests/support/messages.cpp\n", japanese.c_str());
        std::abort();
    }
    return found->second;
}

} // namespace

std::string Text(const std::string &japanese)
{
#if ZK_MESSAGES == ZK_MESSAGES_SHIFT_JIS
    return sjis::FromUtf8(japanese);
#elif ZK_MESSAGES == ZK_MESSAGES_UTF_8
    return japanese;
#elif ZK_MESSAGES == ZK_MESSAGES_ENGLISH
    return English(japanese);
#else
#error "zk_config.h names no known form of the messages"
#endif
}

// Initialized at run time, so static initializers in other source files must not read it.
const std::string kOutOfMemory = Text("メモリ確保に失敗しました。orz");

} // namespace msg
