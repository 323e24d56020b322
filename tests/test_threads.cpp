// The library beside worker threads: each thread's last error is its own,
// and threads that each use their own arrays, strings and dirty lists run
// at once without touching each other (the ThreadSanitizer build runs this
// too, and must report nothing).
#include "zk_array.h"
#include "zk_core.h"
#include "zk_dirty_rect.h"
#include "zk_string.h"

#include "alloc_hook.h"
#include "messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ThreadError, AThreadStartsEmptyAndKeepsItsOwnMessage)
{
    ZK_SetError("the main thread's message");
    std::string first_seen;
    std::string own_after;
    const void *own_buffer = nullptr;
    std::thread worker([&] {
        first_seen = ZK_GetError();
        own_buffer = ZK_GetError();
        ZK_SetError("Failed '%s'.", "worker");
        own_after = ZK_GetError();
    });
    worker.join();
    EXPECT_EQ(first_seen, "") << "a thread's first call sees an empty message";
    EXPECT_EQ(own_after, "Failed 'worker'.");
    EXPECT_NE(own_buffer, static_cast<const void *>(ZK_GetError())) << "each thread has a buffer of its own";
    EXPECT_STREQ(ZK_GetError(), "the main thread's message") << "the worker's message stays its own";
    EXPECT_EQ(ZK_GetError(), zk_last_error) << "the variable is the calling thread's buffer";
}

// What one thread saw go wrong, reported after the join: GoogleTest's
// assertions are thread-safe on POSIX only, so the workers only count.
struct Tally {
    int wrong = 0;
    std::string first;

    void Expect(bool holds, const std::string &what)
    {
        if (!holds && wrong++ == 0) {
            first = what;
        }
    }
};

const std::string kNoElement = msg::Text("ZK_Array_Get: 配列要素を取得できません。");

// One thread's work: its own array, string and dirty list, every message it
// provokes read back while the other threads provoke theirs.
void Work(int id, int rounds, std::atomic<int> *ready, int threads, Tally *tally)
{
    ready->fetch_add(1);
    while (ready->load() < threads) {
        std::this_thread::yield();
    }
    tally->Expect(ZK_GetError()[0] == '\0', "the thread's first message is not empty");
    char own[64];
    std::snprintf(own, sizeof own, "thread %d", id);
    for (int round = 0; round < rounds; ++round) {
        ZK_Array *array = ZK_Array_Create(nullptr, nullptr);
        ZK_String *string = ZK_String_Create(own);
        ZK_DirtyRect *dirty = ZK_DirtyRect_Create(4);
        if (array == nullptr || string == nullptr || dirty == nullptr) {
            tally->Expect(false, std::string("a record could not be made: ") + ZK_GetError());
            ZK_Array_Destroy(array);
            ZK_String_Destroy(string);
            ZK_DirtyRect_Destroy(dirty);
            return;
        }
        for (int i = 0; i < 20; ++i) {
            tally->Expect(ZK_Array_Insert(array, array->count, string) == 0, "insert");
            const ZK_Rect rect = {id * 100 + i, round, 1, 1};
            ZK_DirtyRect_AddRect(dirty, &rect);
        }
        tally->Expect(ZK_Array_GetSize(array) == 20, "the array's size");
        tally->Expect(std::string(ZK_String_CStr(string)) == own, "the string's text");

        // A refusal's message, then a message of the thread's own, then none.
        tally->Expect(ZK_Array_Get(array, 20) == nullptr, "an index past the end");
        tally->Expect(ZK_GetError() == kNoElement, "the refusal's message");
        ZK_SetError("%s, round %d", own, round);
        char expected[96];
        std::snprintf(expected, sizeof expected, "%s, round %d", own, round);
        tally->Expect(std::string(ZK_GetError()) == expected, "the thread's own message");
        ZK_ClearError();
        tally->Expect(ZK_GetError()[0] == '\0', "the cleared message");
        ZK_DirtyRect_AddRect(dirty, nullptr);
        tally->Expect(std::string(ZK_GetError()).rfind("ZK_DirtyRect_AddRect: ", 0) == 0, "the list's message");

        ZK_Array_Destroy(array);
        ZK_String_Destroy(string);
        ZK_DirtyRect_Destroy(dirty);
    }
}

TEST(ThreadError, FourThreadsUseTheirOwnObjectsAndMessagesAtOnce)
{
    // The allocation hook's record starts empty, so the workers' frees only
    // read it.
    alloc_hook::Arm(0, false);
    alloc_hook::Disarm();
    constexpr int kThreads = 4;
    std::atomic<int> ready{0};
    std::vector<Tally> tallies(kThreads);
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; ++id) {
        threads.emplace_back(Work, id, 200, &ready, kThreads, &tallies[static_cast<size_t>(id)]);
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int id = 0; id < kThreads; ++id) {
        const Tally &tally = tallies[static_cast<size_t>(id)];
        EXPECT_EQ(tally.wrong, 0) << "thread " << id << ", first: " << tally.first;
    }
}

} // namespace
