// The program's own test case, TestDirtyRect_AddRect, run against faulty
// lists: it must name each check that a fault breaks, by its line and
// message, and count the rest as passed.
//
// This binary is linked with -Wl,--wrap=ZK_DirtyRect_AddRect, so the case's
// additions come here; a mode switch passes them on to the real list or
// plays a faulty one on the same record.
#include "test_dirty_rect.h"
#include "zk_dirty_rect.h"

#include "alloc_hook.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

enum class Fault {
    kNone,
    // Appends every newcomer while there is room, overlapping or not; a full
    // list still makes the forced merge.
    kNeverMergesOverlap,
    // Merges overlaps as the real list does, but a full list drops a
    // newcomer that overlaps nothing instead of making the forced merge.
    kFullListDropsNewcomer,
};

Fault fault = Fault::kNone;

bool Overlaps(const ZK_Rect &a, const ZK_Rect &b)
{
    ZK_Rect overlap;
    return ZK_Rect_Intersect(&overlap, &a, &b) == 0 && overlap.w > 0 && overlap.h > 0;
}

int64_t Area(const ZK_Rect &r)
{
    return int64_t{r.w} * r.h;
}

// The forced merge written out plainly: the cheapest pair among the held
// rectangles and the newcomer, first pair on ties, merged at the lower index.
// The case's rectangles are small, so 64-bit costs are exact here.
void ForcedMerge(ZK_DirtyRect *self, const ZK_Rect &newcomer)
{
    std::vector<ZK_Rect> candidates(self->rects, self->rects + self->count);
    candidates.push_back(newcomer);
    size_t best_i = 0;
    size_t best_j = 1;
    int64_t best_cost = INT64_MAX;
    for (size_t i = 0; i < candidates.size(); ++i) {
        for (size_t j = i + 1; j < candidates.size(); ++j) {
            ZK_Rect box;
            ZK_Rect_Union(&box, &candidates[i], &candidates[j]);
            const int64_t cost = Area(box) - Area(candidates[i]) - Area(candidates[j]);
            if (cost < best_cost) {
                best_cost = cost;
                best_i = i;
                best_j = j;
            }
        }
    }
    ZK_Rect_Union(&candidates[best_i], &candidates[best_i], &candidates[best_j]);
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(best_j));
    for (size_t i = 0; i < candidates.size(); ++i) {
        self->rects[i] = candidates[i];
    }
}

bool OverlapsAnyHeld(const ZK_DirtyRect *self, const ZK_Rect &rect)
{
    for (int32_t i = 0; i < self->count; ++i) {
        if (Overlaps(self->rects[i], rect)) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int __real_ZK_DirtyRect_AddRect(ZK_DirtyRect *self, const ZK_Rect *rect);

extern "C" int __wrap_ZK_DirtyRect_AddRect(ZK_DirtyRect *self, const ZK_Rect *rect)
{
    // Refusals stay the real list's.
    if (self == nullptr || rect == nullptr) {
        return __real_ZK_DirtyRect_AddRect(self, rect);
    }
    const bool full = self->count == self->max_count;
    switch (fault) {
    case Fault::kNone:
        break;
    case Fault::kNeverMergesOverlap:
        if (full) {
            ForcedMerge(self, *rect);
        } else {
            self->rects[self->count++] = *rect;
        }
        return 0;
    case Fault::kFullListDropsNewcomer:
        if (full && !OverlapsAnyHeld(self, *rect)) {
            return 0;
        }
        break;
    }
    return __real_ZK_DirtyRect_AddRect(self, rect);
}

namespace {

struct ExpectedFailure {
    int line;
    const char *message;
};

constexpr ExpectedFailure kSize2At42 = {42, "Failed 'ZK_DirtyRect_GetSize(dirty) == 2'."};
constexpr ExpectedFailure kSize1At50 = {50, "Failed 'ZK_DirtyRect_GetSize(dirty) == 1'."};
constexpr ExpectedFailure kExpectAt51 = {51, "Expected 'expect', but got '*ZK_DirtyRect_GetRect(dirty, 0)'."};
constexpr ExpectedFailure kSize2At62 = {62, "Failed 'ZK_DirtyRect_GetSize(dirty) == 2'."};
constexpr ExpectedFailure kExpect1At63 = {63, "Expected 'expect1', but got '*ZK_DirtyRect_GetRect(dirty, 0)'."};
constexpr ExpectedFailure kExpect2At64 = {64, "Expected 'expect2', but got '*ZK_DirtyRect_GetRect(dirty, 1)'."};
constexpr ExpectedFailure kSize2At75 = {75, "Failed 'ZK_DirtyRect_GetSize(dirty) == 2'."};
constexpr ExpectedFailure kExpect1At76 = {76, "Expected 'expect1', but got '*ZK_DirtyRect_GetRect(dirty, 0)'."};
constexpr ExpectedFailure kExpect2At77 = {77, "Expected 'expect2', but got '*ZK_DirtyRect_GetRect(dirty, 1)'."};
constexpr ExpectedFailure kSize1At87 = {87, "Failed 'ZK_DirtyRect_GetSize(dirty) == 1'."};
constexpr ExpectedFailure kExpectAt88 = {88, "Expected 'expect', but got '*ZK_DirtyRect_GetRect(dirty, 0)'."};

struct FaultCase {
    const char *name;
    Fault fault;
    int fail_malloc; // the malloc call to fail while the case runs; 0 for none
    int pass_count;
    std::vector<ExpectedFailure> failures;
};

const FaultCase kFaultCases[] = {
    // Scenario 5's forced merge still leaves {0, 0, 10, 110} in slot 0, so
    // line 88 holds.
    {"ListThatNeverMergesAnOverlap", Fault::kNeverMergesOverlap, 0, 8, {kSize1At50, kExpectAt51, kSize1At87}},
    // Sizes hold; slot 0 of scenario 3 and both slots of scenario 4 do not.
    {"FullListThatDropsTheNewcomer", Fault::kFullListDropsNewcomer, 0, 8, {kExpect1At63, kExpect1At76, kExpect2At77}},
    // The list's record is the case's first allocation; every check is then
    // made against the missing list and fails.
    {"ListThatCannotBeMade",
     Fault::kNone,
     1,
     0,
     {kSize2At42, kSize1At50, kExpectAt51, kSize2At62, kExpect1At63, kExpect2At64, kSize2At75, kExpect1At76,
      kExpect2At77, kSize1At87, kExpectAt88}},
};

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

class DirtyRectCaseAgainst : public testing::TestWithParam<FaultCase> {
protected:
    void TearDown() override { fault = Fault::kNone; }
};

bool EndsWith(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST_P(DirtyRectCaseAgainst, RecordsEachBrokenCheckByLineAndMessage)
{
    const FaultCase &c = GetParam();
    TestResult *result = TestResult_Create();
    ASSERT_NE(result, nullptr);
    fault = c.fault;
    {
        alloc_hook::Scope hook(c.fail_malloc);
        TestDirtyRect_AddRect(result);
        EXPECT_EQ(alloc_hook::Failed(), c.fail_malloc != 0 ? 1 : 0);
    }
    fault = Fault::kNone;

    EXPECT_EQ(result->pass_count, c.pass_count);
    EXPECT_EQ(result->fail_count, static_cast<int>(c.failures.size()));
    ASSERT_EQ(ZK_Array_GetSize(result->failures), static_cast<int>(c.failures.size()));
    for (size_t i = 0; i < c.failures.size(); ++i) {
        SCOPED_TRACE("failure " + std::to_string(i));
        const TestFailure *failure = TestResult_GetFailure(result, static_cast<int>(i));
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->line, c.failures[i].line);
        ASSERT_NE(failure->message, nullptr);
        const char *text = ZK_String_CStr(failure->message);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.failures[i].message);
        ASSERT_NE(failure->file, nullptr);
        EXPECT_TRUE(EndsWith(failure->file, "src/test/test_dirty_rect.cpp")) << failure->file;
    }
    TestResult_Destroy(result);
    // The list and every failure record made while the case ran are gone.
    EXPECT_EQ(alloc_hook::Live(), 0);
}

INSTANTIATE_TEST_SUITE_P(DirtyRectCase, DirtyRectCaseAgainst, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase> &info) { return info.param.name; });

} // namespace
