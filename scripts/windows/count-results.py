"""Counts the Windows stage's test cases: ctest's JUnit file, where a test that wrote a GoogleTest
XML report of its own (named after it) counts its cases instead of itself. Without ctest's file, or
with one that cannot be read, it says so on one line and exits with status 2."""
import pathlib
import sys
import xml.etree.ElementTree as ET


def cases(path):
    """The report's test cases, or None when it is missing or unreadable (a program that crashed
    while writing it)."""
    try:
        return list(ET.parse(path).getroot().iter("testcase"))
    except (OSError, ET.ParseError):
        return None


def outcome(case, skipped_states):
    if case.find("failure") is not None or case.find("error") is not None:
        return "failed"
    if case.find("skipped") is not None or case.get("status") in skipped_states or case.get("result") == "skipped":
        return "skipped"
    return "passed"


results = pathlib.Path(sys.argv[1])
ctest = cases(results / "ctest.xml")
if ctest is None:
    print(f"ctest did not run: it wrote no readable report ({results / 'ctest.xml'})")
    sys.exit(2)
counts = {"passed": 0, "failed": 0, "skipped": 0}
for case in ctest:
    inner = cases(results / (case.get("name") + ".xml"))
    if inner is None:
        counts[outcome(case, ("notrun", "disabled"))] += 1
        continue
    for inner_case in inner:
        counts[outcome(inner_case, ())] += 1
print(f"{counts['passed']} passed, {counts['failed']} failed, {counts['skipped']} skipped")
