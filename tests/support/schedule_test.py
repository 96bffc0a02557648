#!/usr/bin/env python3
"""The schedule as CTest (argv[1]) holds it for the tree in argv[2]: every test runs alone in its run (RUN_SERIAL)
except those labelled whole-show, which may run beside each other and nothing else. A folder whose tests
missed halcyra_schedule() shows here, by name."""
import json
import subprocess
import sys

ctest, tree = sys.argv[1:3]
listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=tree, check=True, capture_output=True, text=True)
faults = []
tests = json.loads(listing.stdout)["tests"]
for test in tests:
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    whole_show = "whole-show" in properties.get("LABELS", [])
    serial = properties.get("RUN_SERIAL", False)
    if whole_show and serial:
        faults.append(f"{test['name']}: a whole-show run, yet RUN_SERIAL")
    if not whole_show and not serial:
        faults.append(f"{test['name']}: may run beside other tests (no RUN_SERIAL)")
for fault in faults:
    print(fault)
print(f"{len(tests)} tests, {len(faults)} off the schedule")
sys.exit(1 if faults or not tests else 0)
