#!/usr/bin/env python3
"""Every test of a build has a time limit of its own (a ctest TIMEOUT), so
that a hang fails with its name instead of at ctest's default of 1,500 s.
Usage: check-timeouts.py BUILD_DIR"""
import json
import subprocess
import sys

LONGEST = 1200  # seconds: the release-building package tests


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    shown = subprocess.run(["ctest", "--test-dir", sys.argv[1], "--show-only=json-v1"],
                           capture_output=True, text=True, check=True)
    tests = json.loads(shown.stdout)["tests"]
    faults = []
    for test in tests:
        limits = [p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
        if not limits:
            faults.append("%s: no TIMEOUT" % test["name"])
        elif not 0 < float(limits[0]) <= LONGEST:
            faults.append("%s: TIMEOUT %s, expected 1 to %d s" % (test["name"], limits[0], LONGEST))
    for fault in faults:
        print("check-timeouts: " + fault)
    print("check-timeouts: %d of %d tests without a fitting time limit" % (len(faults), len(tests)))
    return 1 if faults or not tests else 0


if __name__ == "__main__":
    sys.exit(main())
