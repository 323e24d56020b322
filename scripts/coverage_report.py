#!/usr/bin/env python3
"""The coverage leg's two steps over gcovr's JSON (scripts/coverage.sh).

  coverage_report.py resolve RAW.json OUT.json
      Names every file by its real path under the root: a header compiled
      through the build tree's links (build/<preset>/include/zelkit/) is
      named by its file in src/, so gcovr, reading OUT.json back, adds the
      counts of both spellings up and counts the header once.

  coverage_report.py summary COVERAGE.json SUMMARY.txt
      Writes the totals (the library: src/ without src/test/; the test
      program's harness: src/test/), the totals per file and every line and
      branch that no test took and no exclusion mark covers, into
      SUMMARY.txt; prints the totals and that list; exits 1 when the list
      is not empty, or when a mark has no reason beside it.

A line counts when it holds code and no mark excludes it; a branch counts
when its line counts and no branch mark excludes it (gcovr drops marked
branches).  The marks of a file are its GCOVR_EXCL_LINE, GCOVR_EXCL_BR_LINE
and GCOVR_EXCL_START comments.  The figures are gcovr's own: taken lines and branches of those
that count.
"""

import json
import os
import re
import sys

MARK = re.compile(r"GCOVR_EXCL_(?:LINE|BR_LINE|START|BR_START)\b")
# A mark carries its reason: a colon and some words after it.
REASONED = re.compile(r"GCOVR_EXCL_(?:LINE|BR_LINE|START|BR_START)\b:\s*\w")


def resolve(raw_path, out_path):
    with open(raw_path, encoding="utf-8") as f:
        data = json.load(f)
    root = os.path.realpath(os.getcwd())
    for entry in data["files"]:
        real = os.path.realpath(entry["file"])
        if os.path.commonpath([real, root]) == root:
            entry["file"] = os.path.relpath(real, root)
    with open(out_path, "w", encoding="utf-8") as f:
        json.dump(data, f)


class Totals:
    def __init__(self):
        self.lines = self.lines_taken = 0
        self.branches = self.branches_taken = 0
        self.marks = 0

    def add(self, other):
        self.lines += other.lines
        self.lines_taken += other.lines_taken
        self.branches += other.branches
        self.branches_taken += other.branches_taken
        self.marks += other.marks

    def describe(self):
        def rate(taken, total):
            return f"{100.0 * taken / total:.1f}%" if total else "--"

        return (f"lines {rate(self.lines_taken, self.lines)} ({self.lines_taken} of {self.lines}), "
                f"branches {rate(self.branches_taken, self.branches)} "
                f"({self.branches_taken} of {self.branches})")


def summary(coverage_path, out_path):
    with open(coverage_path, encoding="utf-8") as f:
        data = json.load(f)
    per_file = {}
    untaken = []
    unreasoned = []
    for entry in sorted(data["files"], key=lambda e: e["file"]):
        name = entry["file"]
        totals = per_file.setdefault(name, Totals())
        if os.path.isfile(name):
            with open(name, encoding="utf-8", errors="replace") as source:
                for number, text in enumerate(source, 1):
                    found = len(MARK.findall(text))
                    totals.marks += found
                    if found > len(REASONED.findall(text)):
                        unreasoned.append(f"{name}:{number}: a mark without its reason")
        for line in entry["lines"]:
            number = line["line_number"]
            # gcovr gives a marked line as one without code.
            if line.get("gcovr/noncode") or line.get("gcovr/excluded"):
                continue
            totals.lines += 1
            if line["count"] > 0:
                totals.lines_taken += 1
            else:
                untaken.append(f"{name}:{number}: line not taken")
            for index, branch in enumerate(line["branches"]):
                totals.branches += 1
                if branch["count"] > 0:
                    totals.branches_taken += 1
                elif line["count"] > 0:
                    # A line never reached has every branch untaken: the
                    # line says it once.
                    untaken.append(f"{name}:{number}: branch {index} not taken")

    # A source of src/ that no test's program compiled has no counts at all:
    # every one of its lines is untaken.
    for directory, _, names in os.walk("src"):
        for source in sorted(names):
            path = os.path.join(directory, source)
            if source.endswith(".cpp") and path not in per_file:
                untaken.append(f"{path}: compiled into no program the tests run")
                per_file[path] = Totals()
                per_file[path].lines = 1

    library, harness = Totals(), Totals()
    for name, totals in per_file.items():
        (harness if name.startswith("src/test/") else library).add(totals)
    untaken_lines = sum(1 for u in untaken if not u.endswith("not taken") or u.endswith("line not taken"))
    missing = ((library.lines - library.lines_taken) + (library.branches - library.branches_taken)
               + (harness.lines - harness.lines_taken) + (harness.branches - harness.branches_taken))
    head = [
        f"coverage library (src/ without src/test/): {library.describe()}",
        f"coverage harness (src/test/): {harness.describe()}",
        f"coverage untaken and unmarked in src/: {missing} "
        f"({untaken_lines} lines, {missing - untaken_lines} branches); "
        f"{library.marks + harness.marks} exclusion marks"
        + (f", {len(unreasoned)} without a reason" if unreasoned else ""),
    ]
    body = ["", f"{'file':<40} {'lines':>15} {'branches':>15} {'marks':>6}"]
    for name, totals in per_file.items():
        body.append(f"{name:<40} {totals.lines_taken:>7} of {totals.lines:<5} "
                    f"{totals.branches_taken:>7} of {totals.branches:<5} {totals.marks:>6}")
    if unreasoned:
        body += ["", "Marks without a reason (GCOVR_EXCL_...: and a few words):"] + unreasoned
    if untaken:
        body += ["", "Untaken and unmarked (a line never reached counts its branches too):"] + untaken
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(head + body) + "\n")
    print("\n".join(head))
    if unreasoned or untaken:
        print("\n".join(unreasoned + untaken))
    return 1 if missing or unreasoned else 0


def main(argv):
    if len(argv) == 4 and argv[1] == "resolve":
        resolve(argv[2], argv[3])
        return 0
    if len(argv) == 4 and argv[1] == "summary":
        return summary(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
