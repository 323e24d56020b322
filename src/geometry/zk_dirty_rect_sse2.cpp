// The dirty list's SSE2 kernels: the overlap scan four slots a compare and
// the slot comparison one slot a compare; the other entries are the scalar
// ones.  Built where the compiler targets SSE2 (every x86-64 build); a
// build without it has no such table.
#include "zk_dirty_rect_kept.h"

#if defined(__SSE2__) && !defined(ZK_NO_COMPILER_EXTENSIONS)
#include <emmintrin.h>

namespace zk_dirty_rect {
namespace {

// Four slots a compare, from the top down; HitAt's tests, lane by lane.
int32_t LastOverlapSse2(const View &view, int32_t count, const Edges &box)
{
    const __m128i left = _mm_set1_epi32(box.left);
    const __m128i top = _mm_set1_epi32(box.top);
    const __m128i right = _mm_set1_epi32(box.right);
    const __m128i bottom = _mm_set1_epi32(box.bottom);
    int32_t k = count - 1;
    for (; k >= 3; k -= 4) {
        const auto load = [k](const int32_t *a) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k - 3));
        };
        const __m128i l = load(view.left);
        const __m128i t = load(view.top);
        const __m128i r = load(view.right);
        const __m128i b = load(view.bottom);
        const __m128i across =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(r, left), _mm_cmpgt_epi32(right, l)), _mm_cmpgt_epi32(r, l));
        const __m128i down =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(b, top), _mm_cmpgt_epi32(bottom, t)), _mm_cmpgt_epi32(b, t));
        const int hits =
            _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(across, down))); // GCOVR_EXCL_BR_LINE: intrinsics' edges
        if (hits != 0) {
            return k - 3 + (hits >= 8 ? 3 : hits >= 4 ? 2 : hits >= 2 ? 1 : 0);
        }
    }
    return LastOverlapScalar(view, k + 1, box);
}

bool SameSlotsSse2(const ZK_Rect *a, const ZK_Rect *b, int32_t n)
{
    __m128i differ = _mm_setzero_si128();
    for (int32_t k = 0; k < n; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + k));
        differ = _mm_or_si128(differ, _mm_xor_si128(x, y));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xffff;
}

const Kernels kSse2Kernels = {"sse2",          OfferScalar,   CheapestScalar, PartnerGoneScalar,  MergedScalar,
                              LastOverlapSse2, SameSlotsSse2, nullptr,        CheapestTinyScalar, kTinyScalarUpTo};

} // namespace

const Kernels *Sse2Kernels()
{
    return &kSse2Kernels;
}

} // namespace zk_dirty_rect

#else

const zk_dirty_rect::Kernels *zk_dirty_rect::Sse2Kernels()
{
    return nullptr;
}

#endif
