/*
 * Converts UTF-8 text to CP932, with one FromUtf8 compiled per platform. The table route is built
 * on every platform, so its rows can be compared with a system converter through Table. A failed
 * conversion aborts, so callers have no error value to check. The rows are constant data, which
 * lets the table serve static initializers in other files too.
 */
#include "sjis.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#elif !defined(__EMSCRIPTEN__)
#include <iconv.h>
#endif

namespace sjis {

namespace {

// Each character the tests' Japanese texts use, UTF-8 beside its CP932
// bytes, typed from the code page's chart, not from the library's
// catalogue.  On Linux a test holds every row to iconv's CP932.
const TableRow kTable[] = {
    {"。", "\x81\x42"}, {"い", "\x82\xA2"}, {"え", "\x82\xA6"}, {"お", "\x82\xA8"}, {"か", "\x82\xA9"},
    {"が", "\x82\xAA"}, {"き", "\x82\xAB"}, {"さ", "\x82\xB3"}, {"し", "\x82\xB5"}, {"す", "\x82\xB7"},
    {"せ", "\x82\xB9"}, {"た", "\x82\xBD"}, {"て", "\x82\xC4"}, {"で", "\x82\xC5"}, {"に", "\x82\xC9"},
    {"の", "\x82\xCC"}, {"ま", "\x82\xDC"}, {"ら", "\x82\xE7"}, {"れ", "\x82\xEA"}, {"を", "\x82\xF0"},
    {"ん", "\x82\xF1"}, {"イ", "\x83\x43"}, {"ェ", "\x83\x46"}, {"オ", "\x83\x49"}, {"ク", "\x83\x4E"},
    {"ジ", "\x83\x57"}, {"ス", "\x83\x58"}, {"タ", "\x83\x5E"}, {"テ", "\x83\x65"}, {"ト", "\x83\x67"},
    {"ブ", "\x83\x75"}, {"プ", "\x83\x76"}, {"メ", "\x83\x81"}, {"モ", "\x83\x82"}, {"リ", "\x83\x8A"},
    {"ル", "\x83\x8B"}, {"レ", "\x83\x8C"}, {"ー", "\x81\x5B"}, {"与", "\x97\x5E"}, {"保", "\x95\xDB"},
    {"共", "\x8B\xA4"}, {"列", "\x97\xF1"}, {"初", "\x8F\x89"}, {"化", "\x89\xBB"}, {"取", "\x8E\xE6"},
    {"失", "\x8E\xB8"}, {"展", "\x93\x57"}, {"式", "\x8E\xAE"}, {"形", "\x8C\x60"}, {"得", "\x93\xBE"},
    {"敗", "\x94\x73"}, {"書", "\x8F\x91"}, {"期", "\x8A\xFA"}, {"登", "\x93\x6F"}, {"矩", "\x8B\xE9"},
    {"確", "\x8A\x6D"}, {"素", "\x91\x66"}, {"要", "\x97\x76"}, {"配", "\x94\x7A"}, {"録", "\x98\x5E"},
    {"開", "\x8A\x4A"},
};

} // namespace

const TableRow *Table(size_t *count)
{
    *count = std::size(kTable);
    // Points at static storage, which the caller must not free.
    return kTable;
}

std::string FromUtf8ByTable(const std::string &utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out += utf8[i++];
            continue;
        }
        // The lead byte gives the length of the sequence: "。" is E3 80 82, so 0xE3 gives 3. A
        // sequence cut off at the end of the text yields a shorter substring, which matches no row
        // and aborts below.
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const std::string character = utf8.substr(i, length);
        const TableRow *row = nullptr;
        for (const TableRow &candidate : kTable) {
            if (character == candidate.utf8) {
                row = &candidate;
                break;
            }
        }
        if (row == nullptr) {
            std::fprintf(stderr, "no CP932 row for \"%s\" in tests/support/sjis.cpp\n", character.c_str());
            std::abort();
        }
        out += row->cp932;
        i += length;
    }
    return out;
}

#if defined(__EMSCRIPTEN__)

// Emscripten's iconv has no CP932: the table converts.
std::string FromUtf8(const std::string &utf8)
{
    return FromUtf8ByTable(utf8);
}

#elif defined(_WIN32)

// Windows converts through UTF-16 with its own code page 932 tables; a
// character CP932 lacks would become the default character, so that counts
// as a failure too.
std::string FromUtf8(const std::string &utf8)
{
    // MultiByteToWideChar reports an error for a length of zero, so empty text must return before
    // it.
    if (utf8.empty()) {
        return utf8;
    }
    const int in_size = static_cast<int>(utf8.size());
    // The first call only measures. As the length is passed explicitly, no terminator is counted,
    // and a result of 0 means invalid UTF-8 or another error.
    const int wide_size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in_size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(wide_size), L'\0');
    if (wide_size == 0 ||
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in_size, wide.data(), wide_size) != wide_size) {
        std::fprintf(stderr, "MultiByteToWideChar UTF-8: error %lu\n", GetLastError());
        std::abort();
    }
    BOOL lossy = FALSE;
    const int out_size = WideCharToMultiByte(932, 0, wide.data(), wide_size, nullptr, 0, nullptr, &lossy);
    std::string out(static_cast<size_t>(out_size), '\0');
    // Both calls set lossy, and this condition reads it after the measuring call, so a replaced
    // character aborts before any output is written.
    if (out_size == 0 || lossy ||
        WideCharToMultiByte(932, 0, wide.data(), wide_size, out.data(), out_size, nullptr, &lossy) != out_size) {
        std::fprintf(stderr, "WideCharToMultiByte CP932: error %lu\n", GetLastError());
        std::abort();
    }
    return out;
}

#else

std::string FromUtf8(const std::string &utf8)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open CP932");
        std::abort();
    }
    // iconv wants a pointer to non-const text and advances it, so it gets a copy.
    std::string in = utf8;
    // Room to spare: a kana takes three bytes in UTF-8 and two in CP932, while ASCII stays at one.
    std::string out(in.size() * 2 + 4, '\0');
    char *src = in.data();
    size_t src_left = in.size();
    char *dst = out.data();
    size_t dst_left = out.size();
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) {
        std::perror("iconv");
        std::abort();
    }
    iconv_close(cd);
    // dst_left is the unused tail. For "し。", 6 bytes in, the buffer has 16 bytes, 12 stay unused
    // and 4 are kept.
    out.resize(out.size() - dst_left);
    return out;
}

#endif

std::string Failed(const std::string &condition)
{
    // The condition goes in as given, without conversion: "p != NULL" becomes "Failed 'p !=
    // NULL'.".
    return "Failed '" + condition + "'.";
}

} // namespace sjis
