"""Counts the Windows stage's test cases: ctest's JUnit file, where a test that wrote a GoogleTest
XML report of its own (named after it) counts its cases instead of itself."""
import pathlib
import sys
import xml.etree.ElementTree as ET

results = pathlib.Path(sys.argv[1])
passed = failed = skipped = 0
ctest = ET.parse(results / "ctest.xml").getroot()
for case in ctest.iter("testcase"):
    report = results / (case.get("name") + ".xml")
    if report.exists():
        for inner in ET.parse(report).getroot().iter("testcase"):
            if inner.find("failure") is not None or inner.find("error") is not None:
                failed += 1
            elif inner.find("skipped") is not None or inner.get("result") == "skipped":
                skipped += 1
            else:
                passed += 1
        continue
    if case.find("failure") is not None or case.find("error") is not None:
        failed += 1
    elif case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
        skipped += 1
    else:
        passed += 1
print(f"{passed} passed, {failed} failed, {skipped} skipped")
