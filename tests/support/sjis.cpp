#include "sjis.h"

#include <iconv.h>

#include <cstdio>
#include <cstdlib>

namespace sjis {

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

std::string Failed(const std::string &condition)
{
    return "Failed '" + condition + "'.";
}

const std::string kOutOfMemory = FromUtf8("メモリ確保に失敗しました。orz");

} // namespace sjis
