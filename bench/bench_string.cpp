// ZK_String_Append against GLib's GString and std::string: one string
// built from n short pieces of 8 to 32 bytes, as a HUD line or a log text
// is built.  Each round makes the string, appends the n pieces (growth
// included) and destroys it; the time reads per append.
//
// g_string_append measures its C string first, as a caller with terminated
// pieces uses it; g_string_append_len and the others are given the length.
// "format" appends "%d " of a counter through each one's printf-style
// append (std::string: snprintf into a stack buffer, then append).
#include "bench_support.h"

#include "zk_string.h"

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The pieces, the same for every contender: lengths 8 to 32 from a fixed
// pseudo-random sequence, each terminated for g_string_append.
struct Pieces {
    std::vector<std::string> text;
    explicit Pieces(int n)
    {
        std::uint32_t state = 12345;
        for (int i = 0; i < n; ++i) {
            state = state * 1664525u + 1013904223u;
            const auto length = static_cast<size_t>(8 + (state >> 8) % 25);
            text.emplace_back(length, static_cast<char>('a' + i % 26));
        }
    }
};

const Pieces &PiecesOf(int n)
{
    static const Pieces small(16), medium(1000), large(100000);
    return n == 16 ? small : n == 1000 ? medium : large;
}

void Zelkit(benchmark::State &state, int n)
{
    const Pieces &pieces = PiecesOf(n);
    for (auto _ : state) {
        ZK_String *string = ZK_String_Create(nullptr);
        for (const std::string &piece : pieces.text) {
            ZK_String_Append(string, piece.data(), piece.size());
        }
        benchmark::DoNotOptimize(string->data);
        ZK_String_Destroy(string);
    }
    bench::OpsPerIteration(state, n);
}

void GStringAppend(benchmark::State &state, int n)
{
    const Pieces &pieces = PiecesOf(n);
    for (auto _ : state) {
        GString *string = g_string_new(nullptr);
        for (const std::string &piece : pieces.text) {
            g_string_append(string, piece.c_str());
        }
        benchmark::DoNotOptimize(string->str);
        g_string_free(string, TRUE);
    }
    bench::OpsPerIteration(state, n);
}

void GStringAppendLen(benchmark::State &state, int n)
{
    const Pieces &pieces = PiecesOf(n);
    for (auto _ : state) {
        GString *string = g_string_new(nullptr);
        for (const std::string &piece : pieces.text) {
            g_string_append_len(string, piece.data(), static_cast<gssize>(piece.size()));
        }
        benchmark::DoNotOptimize(string->str);
        g_string_free(string, TRUE);
    }
    bench::OpsPerIteration(state, n);
}

void StdString(benchmark::State &state, int n)
{
    const Pieces &pieces = PiecesOf(n);
    for (auto _ : state) {
        std::string string;
        for (const std::string &piece : pieces.text) {
            string.append(piece.data(), piece.size());
        }
        benchmark::DoNotOptimize(string.data());
    }
    bench::OpsPerIteration(state, n);
}

void ZelkitFormat(benchmark::State &state, int n)
{
    for (auto _ : state) {
        ZK_String *string = ZK_String_Create(nullptr);
        for (int i = 0; i < n; ++i) {
            ZK_String_AppendFormat(string, "%d ", i);
        }
        benchmark::DoNotOptimize(string->data);
        ZK_String_Destroy(string);
    }
    bench::OpsPerIteration(state, n);
}

void GStringFormat(benchmark::State &state, int n)
{
    for (auto _ : state) {
        GString *string = g_string_new(nullptr);
        for (int i = 0; i < n; ++i) {
            g_string_append_printf(string, "%d ", i);
        }
        benchmark::DoNotOptimize(string->str);
        g_string_free(string, TRUE);
    }
    bench::OpsPerIteration(state, n);
}

void StdStringFormat(benchmark::State &state, int n)
{
    for (auto _ : state) {
        std::string string;
        for (int i = 0; i < n; ++i) {
            char buffer[32];
            const int length = std::snprintf(buffer, sizeof buffer, "%d ", i);
            string.append(buffer, static_cast<size_t>(length));
        }
        benchmark::DoNotOptimize(string.data());
    }
    bench::OpsPerIteration(state, n);
}

// Names read "string/<workload>/n:<n>/<implementation>".
void Register()
{
    struct Contender {
        const char *workload;
        const char *name;
        void (*run)(benchmark::State &, int);
    };
    const Contender contenders[] = {
        {"append", "zelkit", Zelkit},
        {"append", "g_string_append", GStringAppend},
        {"append", "g_string_append_len", GStringAppendLen},
        {"append", "std::string", StdString},
        {"format", "zelkit", ZelkitFormat},
        {"format", "g_string_append_printf", GStringFormat},
        {"format", "std::string", StdStringFormat},
    };
    for (int n : {16, 1000, 100000}) {
        for (const Contender &c : contenders) {
            const std::string name = std::string("string/") + c.workload + "/n:" + std::to_string(n) + "/" + c.name;
            benchmark::RegisterBenchmark(name.c_str(), [c, n](benchmark::State &state) { c.run(state, n); });
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    Register();
    return bench::Main(argc, argv);
}
