#!/usr/bin/env python3
"""Times one `qdtool dict check` of a large dictionary file, for docs/performance.md.

    python3 tools/qdtool/time-dict-check.py build/linux/tools/qdtool/qdtool [FIELDS [SESSIONS]]

The file (written to a scratch folder and removed afterwards) has FIELDS fields (40,000 by
default, past the library's limit of 8,192: the library refuses it, and the tool still reads the
whole file for its warnings), every 100th name given twice in other capitals and every 100th
number given twice, and SESSIONS sessions (1,000) whose request lists 10 and whose response lists
20 fields drawn from the whole list, one of them twice. The warnings compare every field with
the ones before it by name and by number, and every listed field with the list, so the file
shows how the check grows with the size of its input. Prints the wall time of the one run; the
tool is a separate program, so the benchmark suite (which links the library's objects) does not
time it.
"""
import os
import subprocess
import sys
import tempfile
import time


def dictionary(fields, sessions):
    out = ['<?xml version="1.0" encoding="gb2312"?>', "<root>", "  <version>1.00</version>",
           "  <buildno>1</buildno>", "  <types>", '    <type id="1" name="string"/>',
           "  </types>", "  <aligns>", '    <align id="1" name="left"/>', "  </aligns>",
           "  <fields>"]
    for f in range(fields):
        name = "F%05d" % (f - 1) if f % 100 == 99 else "f%05d" % f
        number = f if f % 100 == 98 else f + 1
        out.append('    <field id="%d" name="%s" desc="d" type="string" align="left" width="8" '
                   'visible="1" cache="0"/>' % (number, name))
    out += ["  </fields>", "  <sessions>"]
    for s in range(sessions):
        out.append("    <session>")
        for half, tag, count in ((0, "request", 10), (1, "response", 20)):
            out.append('      <%s id="%d">' % (tag, 4 + 2 * s + half))
            listed = [(s * 7919 + k * 104729) % fields for k in range(count)]
            listed[-1] = listed[0]
            out += ["        <f%05d/>" % f for f in listed]
            out.append("      </%s>" % tag)
        out.append("    </session>")
    out += ["  </sessions>", "</root>", ""]
    return "\n".join(out)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = sys.argv[1]
    fields = int(sys.argv[2]) if len(sys.argv) > 2 else 40000
    sessions = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    text = dictionary(fields, sessions)
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "large.xml")
        with open(path, "w", encoding="ascii") as f:
            f.write(text)
        start = time.monotonic()
        run = subprocess.run([tool, "dict", "check", path], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, check=False)
        seconds = time.monotonic() - start
    if run.returncode not in (0, 1):
        sys.exit("qdtool dict check failed: " + run.stderr.decode(errors="replace"))
    warnings = run.stdout.count(b": warning: ")
    print("dict check of %d fields and %d sessions (%d bytes): %.3f s, %d warnings, status %d"
          % (fields, sessions, len(text), seconds, warnings, run.returncode))


if __name__ == "__main__":
    main()
