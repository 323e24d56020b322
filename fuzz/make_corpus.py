#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora under fuzz/corpus/<name>/.

Each seed is one of the documented cases of its module, encoded in the input
layout that its fuzzer describes at the top of its source; the fuzzers grow
from these.  Seeds that a fuzzer once found failing (regress_*) are kept
beside them by hand, and so are the inputs that campaigns found adding
coverage of the library (named by their hash, merged with libFuzzer's
-merge=1 -use_counters=0, which keeps only new edges): neither is touched
here.

usage: python3 fuzz/make_corpus.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
INT32_MAX = 2**31 - 1
INT32_MIN = -2**31


def write(name, seeds):
    folder = os.path.join(HERE, "corpus", name)
    os.makedirs(folder, exist_ok=True)
    for label, data in seeds.items():
        with open(os.path.join(folder, label), "wb") as f:
            f.write(data)


# ---- dirty_rect: max byte, then ops ----------------------------------------

def rect(x, y, w, h):
    if all(-128 <= v <= 127 for v in (x, y, w, h)):
        return bytes([0x02]) + struct.pack("<4b", x, y, w, h)
    return bytes([0x82]) + struct.pack("<4i", x, y, w, h)


def dirty(max_count, *ops):
    return bytes([max_count - 1]) + b"".join(ops)


CLEAR = bytes([0x00])


def readd(slot):
    return bytes([0x01, slot])


def packed(x, y, w, h):
    return struct.pack("<4i", x, y, w, h)


def write_slot(slot, x, y, w, h):
    return bytes([0x8d, slot]) + packed(x, y, w, h)


def add_rects(*rects):
    return bytes([0x8e, len(rects)]) + b"".join(packed(*r) for r in rects)


def add_clipped(r, bounds):
    return bytes([0x8f]) + packed(*r) + packed(*bounds)


write("dirty_rect", {
    "append_two": dirty(2, rect(0, 0, 10, 10), rect(50, 50, 10, 10)),
    "touching_edges": dirty(2, rect(0, 0, 10, 10), rect(10, 0, 10, 10)),
    "zero_width": dirty(3, rect(0, 0, 10, 10), rect(5, 5, 0, 10)),
    "merge_moves_to_end": dirty(3, rect(0, 0, 10, 10), rect(50, 50, 10, 10), rect(2, 2, 2, 2)),
    "chain": dirty(3, rect(0, 0, 10, 20), rect(0, 100, 10, 10), rect(0, 10, 10, 100)),
    "joins_two": dirty(4, rect(0, 0, 10, 10), rect(20, 0, 10, 10), rect(100, 100, 5, 5),
                       rect(5, 0, 20, 10)),
    "forced_with_newcomer": dirty(2, rect(0, 0, 10, 10), rect(100, 0, 10, 10), rect(10, 0, 10, 10)),
    "forced_held_pair": dirty(2, rect(0, 0, 10, 10), rect(20, 0, 10, 10), rect(100, 0, 10, 10)),
    "forced_tie": dirty(2, rect(0, 0, 10, 10), rect(20, 0, 10, 10), rect(40, 0, 10, 10)),
    "max_one": dirty(1, rect(0, 0, 10, 10), rect(20, 0, 10, 10)),
    "clear_then_add": dirty(2, rect(0, 0, 10, 10), rect(50, 50, 10, 10), CLEAR, rect(5, 5, 10, 10)),
    "readd_own_slot": dirty(3, rect(0, 0, 10, 10), rect(50, 50, 10, 10), readd(0), readd(1)),
    "negative_sizes": dirty(2, rect(10, 10, -5, -5), rect(0, 0, 20, 20), rect(3, 3, -100, 4)),
    "edges_wrap": dirty(1, rect(INT32_MAX - 5, 0, 10, 10), rect(INT32_MIN, INT32_MIN, 10, 10)),
    "wide_boxes": dirty(2, rect(INT32_MIN, 0, INT32_MAX, 1), rect(0, 0, INT32_MAX, 1),
                        rect(-1000, -1000, 2000, 2000)),
    "full_32": dirty(32, *[rect(i * 4 - 128, (i % 8) * 30 - 120, 3, 3) for i in range(64)]),
    "full_32_ties": dirty(32, *[rect((i % 12) * 20 - 120, (i // 12) * 20 - 120, 10, 10) for i in range(60)]),
    "write_through_slot": dirty(16, *[rect(i * 20 - 120, 0, 10, 10) for i in range(17)],
                                write_slot(9, 40, 0, 10, 10), rect(100, 100, 10, 10)),
    "add_rects": dirty(12, add_rects(*[(i * 20, 0, 10, 10) for i in range(5)]),
                       add_rects(*[(i * 20, 50, 10, 10) for i in range(5)]),
                       add_rects(*[(i * 20, 100, 10, 10) for i in range(5)])),
    "add_clipped": dirty(4, add_clipped((-5, -5, 20, 20), (0, 0, 64, 48)),
                         add_clipped((64, 0, 10, 10), (0, 0, 64, 48)),
                         add_clipped((INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), (-10, -10, 5, 5))),
    "near_limits_32": dirty(32, *[rect(INT32_MAX - 100 * i, (1 << 28) - i, 50, 1) for i in range(40)]),
})


# ---- dirty_grid: cell byte, width and height, then ops ---------------------

def grid(cell, width, height, *ops):
    shift = {8: 0, 16: 1, 32: 2, 64: 3, 128: 4, 256: 5}[cell]
    return bytes([shift]) + struct.pack("<HH", width - 1, height - 1) + b"".join(ops)


def g_rect(x, y, w, h, op=0x07):
    """An op (AddRect by default) with its rectangle in the smallest form."""
    if all(-2**15 <= v < 2**15 for v in (x, y)) and all(-128 <= v <= 127 for v in (w, h)):
        return bytes([op]) + struct.pack("<hhbb", x, y, w, h)
    if all(-2**15 <= v < 2**15 for v in (x, y, w, h)):
        return bytes([op | 0x40]) + struct.pack("<4h", x, y, w, h)
    return bytes([op | 0x80]) + struct.pack("<4i", x, y, w, h)


G_CLEAR, G_ALL, G_READ = bytes([0x00]), bytes([0x01]), bytes([0x02])


def g_rects(*rects):
    return bytes([0x83, len(rects)]) + b"".join(struct.pack("<4i", *r) for r in rects)


def g_test(x, y, w, h):
    return g_rect(x, y, w, h, op=0x04)


def g_cell(column, row):
    return bytes([0x05]) + struct.pack("<hh", column, row)


write("dirty_grid", {
    "one_cell": grid(16, 100, 50, g_rect(0, 0, 1, 1), G_READ),
    "clipped_corner": grid(16, 100, 50, g_rect(99, 49, 1, 1), g_rect(-5, -5, 10, 10), G_READ),
    "l_shape": grid(16, 100, 50, g_rect(0, 0, 16, 32), g_rect(16, 16, 16, 16), G_READ),
    "checkerboard": grid(8, 64, 48, *[g_rect(x * 8, y * 8, 1, 1) for y in range(6) for x in range(y % 2, 8, 2)],
                         G_READ),
    "rows_across_words": grid(8, 1100, 40, g_rect(480, 0, 80, 1), g_rect(960, 8, 2000, 1),
                              g_rect(0, 16, 1100, 4), G_READ, g_rect(512, 0, 512, 1), G_READ),
    "whole_words": grid(8, 1024, 16, G_ALL, G_READ, G_CLEAR, g_rect(1016, 0, 8, 8), G_READ),
    "limits_32": grid(16, 100, 50, g_rect(10, 20, INT32_MAX, INT32_MAX), G_READ, G_CLEAR,
                      g_rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), g_rect(INT32_MAX, INT32_MAX, 1, 1),
                      g_rect(INT32_MIN + 2, INT32_MIN + 2, INT32_MAX, INT32_MAX), G_READ),
    "tests_and_cells": grid(32, 300, 200, g_rect(40, 40, 60, 60), g_test(0, 0, 300, 200), g_test(40, 40, 10, 10),
                            g_test(200, 100, 5, 5), g_cell(1, 1), g_cell(-1, 0), g_cell(10, 7), G_READ),
    "bulk_and_refusals": grid(64, 1600, 400, g_rects((0, 0, 100, 100), (1500, 300, 200, 200), (700, 0, 1, 400)),
                              bytes([0x43, 0]), bytes([0x06]), bytes([0x46]), G_READ),
    "sprites": grid(16, 1600, 400, *[g_rect((i * 97) % 1580, (i * 53) % 380, 16 + i % 17, 16 + i % 13)
                                          for i in range(24)], G_READ),
    "clear_and_again": grid(256, 1, 1, g_rect(0, 0, 1, 1), G_READ, G_CLEAR, G_READ, G_ALL, G_READ),
})


# ---- array: flags byte, then ops -------------------------------------------

def index(v):
    return bytes([v + 8]) if -8 <= v <= 119 else bytes([0x80]) + struct.pack("<i", v)


FUNCTION = 0x80  # an insert or erase through the function's address

# What a callback does to its own array (the nested byte's low four bits).
NONE, APPEND_MACRO, APPEND_FUNCTION, ERASE_FIRST, CLEAR_MACRO, CLEAR_FUNCTION, RESERVE, DESTROY, READ = range(9)


def insert(at, obj, init=1, nested=NONE, route=0):
    return bytes([0x00 | route]) + index(at) + struct.pack("<I", obj) + bytes([init, nested])


def append(obj, init=1, nested=NONE, route=0):
    return bytes([0x01 | route]) + struct.pack("<I", obj) + bytes([init, nested])


def erase(begin, end, nested=NONE, route=0):
    return bytes([0x02 | route]) + index(begin) + index(end) + bytes([nested])


def clear(nested=NONE, route=0):
    return bytes([0x03 | route, nested])


def get(i):
    return bytes([0x04]) + index(i)


def reserve(n):
    return bytes([0x05]) + index(n)


def null_call(which):
    return bytes([0x06 | which << 4])


def set_slot(at, obj, init=1, nested=NONE):
    return bytes([0x08]) + index(at) + struct.pack("<I", obj) + bytes([init, nested])


def steal(at):
    return bytes([0x09]) + index(at)


def remove_fast(at, nested=NONE):
    return bytes([0x0a]) + index(at) + bytes([nested])


def find_slot(slot):
    return bytes([0x0b, slot])


def find_object(obj):
    return bytes([0x0b, 0x80]) + struct.pack("<I", obj)


def sort(shift, nested=NONE):
    return bytes([0x0c, shift, nested])


NULL_COMPARE = 0xff


REFUSE = 0x80  # refused, the callback storing a message of its own first
REFUSE_SILENT = 0x04
BOTH = 3  # init_func and free_func


def flags(callbacks, destroy_nested=NONE):
    return bytes([callbacks | destroy_nested << 4])


appends = b"".join(insert(i, 0x1000 + i) for i in range(13))
four = b"".join(append(0x50 + i) for i in range(4))
write("array", {
    "grow_4_12_28": flags(BOTH) + appends,
    "insert_front_and_end": flags(BOTH) + insert(0, 1) + insert(1, 2) + insert(2, 3) + insert(0, 9)
    + insert(4, 8),
    "bad_iterators": flags(BOTH) + insert(0, 1) + insert(-1, 2) + insert(2, 3) + insert(INT32_MIN, 4)
    + insert(INT32_MAX, 5),
    "refused_when_full": flags(BOTH) + b"".join(insert(i, 0x10 + i) for i in range(4))
    + insert(4, 0x99, REFUSE) + insert(4, 0x98, REFUSE_SILENT),
    "erase_middle": flags(BOTH) + b"".join(insert(i, 0x20 + i) for i in range(4)) + erase(1, 3),
    "erase_clamps": flags(BOTH) + b"".join(insert(i, 0x30 + i) for i in range(3)) + erase(0, -5)
    + erase(2, 1) + erase(0, 1000) + erase(0, 0),
    "erase_negative_begin": flags(2) + b"".join(insert(i, 0x40 + i) for i in range(5))
    + erase(-3, 2) + erase(INT32_MIN, INT32_MAX),
    "get_edges": flags(0) + insert(0, 0) + insert(1, 7) + get(0) + get(1) + get(2) + get(-1),
    "reserve_sizes": flags(1) + reserve(0) + reserve(-4) + reserve(3) + reserve(2) + insert(0, 5)
    + reserve(100) + reserve(INT32_MAX),
    "null_array": flags(0) + b"".join(null_call(w) for w in range(8)),
    "null_objects": flags(BOTH) + insert(0, 0) + insert(0, 0) + erase(0, 2),
    "both_routes": flags(0) + four + clear() + four + clear(route=FUNCTION) + four
    + append(9, route=FUNCTION) + erase(1, 2, route=FUNCTION) + erase(0, 9),
    "init_clears_own_array": flags(1) + four + insert(2, 0x66, 1, CLEAR_MACRO) + insert(0, 0x67, 1, CLEAR_FUNCTION),
    "free_appends_to_own_array": flags(2) + four + erase(1, 3, APPEND_MACRO) + erase(0, 1, APPEND_FUNCTION)
    + append(1) + append(2) + clear(RESERVE),
    "free_erases_sibling_in_destroy": flags(2, ERASE_FIRST) + four + erase(0, 1, ERASE_FIRST),
    "callbacks_destroy_own_array": flags(BOTH, DESTROY) + four + append(7, REFUSE, DESTROY)
    + erase(0, 2, DESTROY),
    "callbacks_read_own_array": flags(BOTH, READ) + four + append(7, 1, READ | 0x30)
    + erase(1, 3, READ | 0x10) + clear(READ),
    "set_steal_remove_fast": flags(BOTH) + four + set_slot(1, 0x99) + set_slot(0, 0x50) + set_slot(3, 0x98, REFUSE)
    + set_slot(4, 1) + set_slot(-1, 1) + steal(0) + steal(2) + steal(7) + remove_fast(0) + remove_fast(0)
    + remove_fast(0),
    "set_and_remove_fast_nested": flags(2) + four + set_slot(2, 0x77, 1, CLEAR_MACRO)
    + set_slot(1, 0x76, 1, READ | 0x10) + remove_fast(1, APPEND_MACRO) + remove_fast(0, DESTROY),
    "find": flags(0) + four + append(0x51) + find_slot(1) + find_slot(4) + find_object(0x52)
    + find_object(0x12345) + clear() + find_slot(0),
    "sort_shapes": flags(0) + b"".join(append(0x1000 - 16 * i) for i in range(40)) + sort(0) + sort(0)
    + b"".join(append((i % 5) << 8 | i) for i in range(70)) + sort(8) + sort(NULL_COMPARE),
    "sort_nested": flags(BOTH) + four + append(3) + sort(1, ERASE_FIRST) + sort(0, READ) + sort(2, DESTROY),
})


# ---- pool: small pool byte, then ops ---------------------------------------

def pools(small_size, small_chunk, *ops):
    """The small pool (object size 1 to 32, chunk_size 2 to 9), then ops."""
    return bytes([(small_size - 1) | (small_chunk - 2) << 5]) + b"".join(ops)


def alloc(size):
    if size <= 16:
        return bytes([0x00, size])
    assert size % 8 == 0 and 40 <= size <= 96
    return bytes([0x03, (size - 40) // 8])


def burst(size, n):
    """n allocations of one size, in runs of at most 15."""
    out = b""
    while n > 0:
        out += bytes([0x04, size, min(n, 15)])
        n -= min(n, 15)
    return out


def free(pick):
    return bytes([0x06]) + struct.pack("<H", pick)


def free_recent(n):
    return bytes([0x08, n])


def free_inside(pick, where, how_far=0):
    """where: 0 slot 0, 1 inside slot 0, 2 inside the object, 3 past the chunk."""
    return bytes([0x0a]) + struct.pack("<H", pick) + bytes([where, how_far])


def small_burst(n):
    return bytes([0x0b, n])


FREE_NULL = bytes([0x09, 0])
FREE_HEAP = bytes([0x09, 1])
FREE_STACK = bytes([0x09, 2])
HUGE = bytes([0x05, 0, 0])

write("pool", {
    "reuse_last_freed": pools(24, 9, alloc(16), alloc(16), free(0), alloc(16), free(1), free(0), alloc(16),
                              alloc(16)),
    "example_sizes": pools(24, 9, *(alloc(n) for n in (1, 2, 4, 8, 3, 6, 5, 10, 16))),
    "second_chunk": pools(24, 9, burst(16, 1024), free_recent(3), burst(16, 4)),
    "last_slot_of_six": pools(24, 9, burst(6, 1023), free_recent(1), alloc(6), burst(6, 2)),
    "foreign_frees": pools(24, 9, FREE_NULL, alloc(4), FREE_NULL, FREE_HEAP, FREE_STACK),
    "refused_sizes": pools(24, 9, alloc(0), HUGE, bytes([0x05, 7, 255]), alloc(0), alloc(8)),
    "mixed_order": pools(24, 9, alloc(12), alloc(7), alloc(12), alloc(48), free(2), alloc(7), free(0),
                         free(3), alloc(12)),
    "inside_chunks": pools(24, 9, alloc(16), alloc(6), alloc(3), *(free_inside(p, w, 5) for p in range(3)
                                                                    for w in range(4)), free(1), alloc(6)),
    "small_chunks": pools(5, 2, small_burst(15), small_burst(15), free_inside(7, 0), free_inside(8, 2, 3),
                          free_inside(9, 3), free_recent(20), small_burst(15), free(3), alloc(5)),
})


# ---- set_error: mode, split, extra, char, text ------------------------------

def message(mode, a, b=b"", extra=0, char=0):
    return bytes([mode]) + struct.pack("<Hhb", len(a), extra, char if char < 128 else char - 256) + a + b


sjis_oom = "メモリ確保に失敗しました。orz".encode("cp932")
write("set_error", {
    "check_message": message(1, b"self != NULL"),
    "plain": message(0, b"ZK_Rect_Union: r1, r2 are both NULL"),
    "crlf_end": message(0, b"line\r\n"),
    "only_line_ends": message(0, b"\r\n\n\r"),
    "inner_line_feed": message(0, b"first\nsecond"),
    "exactly_1023": message(0, b"x" * 1023),
    "cut_at_1023": message(0, b"y" * 1022 + sjis_oom),
    "precision": message(2, b"abcdef\r\n", extra=7),
    "fixed_format": message(3, b"100% " + sjis_oom + b"\n"),
    "zero_char": message(4, b"ab\r\n", b"cd", char=0),
    "cr_char": message(4, b"ab", b"", char=13),
    "wide": message(5, b"x", b"\r\n", extra=1100),
    "left_aligned": message(5, b"x\n", b"", extra=-40),
    "aliased": message(6, b"earlier\r\n", b"later: "),
    "wide_text_fails": message(7, b"kept\n", b"h\xe9llo"),
    "wide_text_converts": message(7, b"a", b"plain"),
    "wide_char_fails_first": message(8, b"", extra=0xe9, char=0),
    "wide_char_fails_after": message(8, b"text", extra=0x20ac, char=65),
})


# ---- harness: script count, then each script's length and ops --------------

def script(*ops):
    return bytes([len(ops)]) + bytes(ops)


PASS, FAIL, INSTALL, UNINSTALL, STRING, LEAVE, ADD, ERASE = range(8)


def arg(op, n):
    return op + 8 * n


write("harness", {
    "pass_and_fail": bytes([1]) + script(PASS, FAIL, PASS, FAIL) + script(FAIL),
    "install_fail_uninstall": bytes([0]) + script(INSTALL, STRING, FAIL, UNINSTALL),
    "leave_after_failing": bytes([2]) + script(PASS) + script(FAIL, LEAVE) + script(FAIL),
    "uninstall_then_leave": bytes([1]) + script(INSTALL, FAIL, STRING, UNINSTALL, LEAVE) + script(FAIL),
    "add_then_erase_self": bytes([1]) + script(arg(ADD, 1), FAIL, arg(ERASE, 0), FAIL) + script(FAIL),
    "erase_the_next": bytes([2]) + script(arg(ERASE, 1), PASS) + script(FAIL) + script(FAIL),
})


# ---- string: flags byte, then ops ------------------------------------------

def text(b):
    return bytes([len(b)]) + b


def s_append(b):
    return bytes([0]) + text(b)


def s_own(offset, length):
    return bytes([1, offset, length])


def s_format(kind, fields=b"", create=False):
    return bytes([4 if create else 2, kind]) + fields


S_CSTR = bytes([3])
S_NULL_DATA = bytes([5, 3])
S_NULL_FORMAT = bytes([5 | 8])

write("string", {
    "pieces_grow": bytes([0]) + b"".join(s_append(bytes([97 + i % 26]) * (8 + i % 25)) for i in range(40)) + S_CSTR,
    "from_text_then_own": bytes([2]) + text(b"abc") + s_own(0, 3) + s_own(1, 5) + s_own(0, 255) + S_CSTR,
    "zero_bytes": bytes([0]) + s_append(b"a\0b") + s_format(3, bytes([0, 65])) + S_CSTR,
    "formats": bytes([0]) + s_format(0, struct.pack("<i", -42)) + s_format(1, text(b"hud")) +
    s_format(5, struct.pack("<I", 0xbeef)) + s_format(2, bytes([1, 255])),
    "long_format": bytes([0]) + s_append(b"x") + s_format(4, struct.pack("<Hi", 1500, 7)) + s_format(2, bytes([0, 255])),
    "create_format": bytes([0]) + s_format(0, struct.pack("<i", 7), create=True) +
    s_format(1, text(b""), create=True) + s_format(4, struct.pack("<Hi", 900, 1), create=True),
    "refusals": bytes([2]) + text(b"keep") + S_NULL_DATA + S_NULL_FORMAT + s_append(b""),
    "pooled": bytes([1]) + s_append(b"pooled record, heap text") + s_own(0, 6) + s_format(0, struct.pack("<i", 1)),
})
