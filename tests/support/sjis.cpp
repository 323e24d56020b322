#include "sjis.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace sjis {

#ifdef _WIN32

// Windows converts through UTF-16 with its own code page 932 tables; a
// character CP932 lacks would become the default character, so that counts
// as a failure too.
std::string FromUtf8(const std::string &utf8)
{
    if (utf8.empty()) {
        return utf8;
    }
    const int in_size = static_cast<int>(utf8.size());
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
    std::string in = utf8;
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
    out.resize(out.size() - dst_left);
    return out;
}

#endif

std::string Failed(const std::string &condition)
{
    return "Failed '" + condition + "'.";
}

} // namespace sjis
