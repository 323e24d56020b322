#!/usr/bin/env python3
"""Runs a ctest preset, giving each failing test up to N tries in all, and
says which tests needed more than one and why.

usage: python3 scripts/ctest-tries.py [--preset PRESET] --build-dir DIR
           [--tries N] [--regex REGEX] [--labels REGEX] [--summary FILE]
           [-- CTEST_ARG...]

The first try runs the preset's tests, or without a preset those of DIR
(those whose name matches --regex and one of whose labels matches --labels,
when given);
each later try runs again only the tests that failed the one before.  After
every try that had failures, each failed test is named with the reason ctest
recorded (its exit status, the signal or exception that ended it, a timeout,
a missing program) and the last lines of its output, so a fault that comes
and goes shows itself instead of passing for a hiccup of the emulator.  The
same lines are appended to FILE, with a closing line per test: passed on
try k, or failed every try.  Exits with 0 when the last try had no failure,
1 otherwise, and with ctest's own status when ctest failed before running a
test (no test matched, a bad preset).

The reasons come from the CTest dashboard record (-T Test), which keeps the
exit code and status of every test; the console output and
LastTest.log do not.
"""

import argparse
import re
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

TAIL_LINES = 12


def cmake_regex_escape(text):
    """Escapes text for the CMake regular expressions ctest -R reads."""
    special = set(".[]()*+?^$|\\")
    return "".join("\\" + c if c in special else c for c in text)


def read_results(build_dir):
    """Returns {name: (passed, reason, output)} from the newest dashboard
    record of build_dir, the one the ctest run just made; {} when there is
    none."""
    testing = Path(build_dir) / "Testing"
    try:
        tag = (testing / "TAG").read_text().splitlines()[0].strip()
        root = ET.parse(testing / tag / "Test.xml").getroot()
    except (OSError, IndexError, ET.ParseError):
        return {}
    results = {}
    for test in root.iter("Test"):
        name = test.findtext("Name")
        if name is None or test.get("Status") is None:
            continue  # the list of test names at the top, not a result
        values = {m.get("name"): m.findtext("Value") or "" for m in test.iter("NamedMeasurement")}
        output = test.findtext("Results/Measurement/Value") or ""
        results[name] = (test.get("Status") == "passed", describe(test.get("Status"), values), output)
    return results


def describe(status, values):
    """The reason a test did not pass, in words."""
    if status == "notrun":
        return "not run: " + (values.get("Completion Status") or "no reason recorded")
    code = values.get("Exit Code", "")
    exit_value = values.get("Exit Value", "")
    if code == "Failed":
        if exit_value in ("", "0"):
            return "exit status 0, failed on its output (a pass or fail pattern)"
        number = int(exit_value)
        if number >= 0x80000000:
            # A Windows program ended by an exception: its NTSTATUS.
            return "exit status %d (0x%08X)" % (number, number)
        return "exit status %d" % number
    if code == "Timeout":
        return "timed out"
    # SEGFAULT, SIGABRT, "Child aborted", "Exception" and the like: ended by
    # a signal or an exception, not an exit.
    return "ended by %s" % (code or "an unrecorded cause")


# What the dashboard mode says of the dashboard this project does not have.
DASHBOARD_NOISE = re.compile(r"^(Cannot find file: .*DartConfiguration\.tcl|   Site: |   Build name: |"
                             r"Internal ctest changing into directory: |Create new tag: )")


def run_ctest(command):
    """Runs ctest, passing its output on as it comes, less the dashboard's
    own lines; returns its exit status."""
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          errors="replace") as process:
        for line in process.stdout:
            if not DASHBOARD_NOISE.match(line):
                sys.stdout.write(line)
                sys.stdout.flush()
    return process.returncode


def tail(output):
    lines = output.rstrip("\n").splitlines()[-TAIL_LINES:]
    if not lines:
        return ["    (no output)"]
    return ["    | " + line for line in lines]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--preset")
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--tries", type=int, default=3)
    parser.add_argument("--regex")
    parser.add_argument("--labels")
    parser.add_argument("--summary")
    parser.add_argument("ctest_args", nargs="*")
    args = parser.parse_args()

    label = args.preset or args.build_dir
    report = []
    history = {}  # name -> the try it last failed on
    selection = args.regex
    failed = []
    for attempt in range(1, args.tries + 1):
        # The dashboard mode reads the working directory, not the preset's
        # build directory, unless told.
        command = ["ctest"] + (["--preset", args.preset] if args.preset else [])
        command += ["--test-dir", args.build_dir, "-T", "Test", "--no-compress-output"]
        if selection:
            command += ["-R", selection]
        if args.labels:
            command += ["-L", args.labels]
        status = run_ctest(command + args.ctest_args)
        results = read_results(args.build_dir)
        failed = sorted(name for name, (passed, _, _) in results.items() if not passed)
        if status != 0 and not failed:
            print("ctest-tries: ctest failed (status %d) with no failed test to try again" % status, file=sys.stderr)
            return status
        if not failed:
            break
        block = []
        for name in failed:
            history[name] = attempt
            block.append("%s: %s failed try %d of %d: %s; the last lines of its output:"
                         % (label, name, attempt, args.tries, results[name][1]))
            block += tail(results[name][2])
        print("\n".join(block), flush=True)
        report += block
        selection = "^(" + "|".join(cmake_regex_escape(name) for name in failed) + ")$"
    for name, last in sorted(history.items()):
        if name in failed:
            report.append("%s: %s failed all %d tries" % (label, name, args.tries))
        else:
            report.append("%s: %s passed on try %d" % (label, name, last + 1))
    if args.summary and report:
        with open(args.summary, "a") as summary:
            summary.write("\n".join(report) + "\n")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
