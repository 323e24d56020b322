// ZK_Rect for GoogleTest: equality as the library defines it (all four
// fields) and a readable form in failure messages.  Both live in the global
// namespace, beside ZK_Rect, so argument-dependent lookup finds them.
#pragma once

#include "zk_rect.h"

#include <ostream>

inline bool operator==(const ZK_Rect &a, const ZK_Rect &b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

inline bool operator!=(const ZK_Rect &a, const ZK_Rect &b)
{
    return !(a == b);
}

inline void PrintTo(const ZK_Rect &r, std::ostream *os)
{
    *os << '{' << r.x << ", " << r.y << ", " << r.w << ", " << r.h << '}';
}
