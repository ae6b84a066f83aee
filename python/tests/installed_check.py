"""Run by ImportInstalled.cmake with PYTHONPATH naming an installed prefix's Python folder:
the module and the library it loads must both come from that prefix, and it must work."""
import os
import sys

prefix = os.path.realpath(sys.argv[1])
examples = sys.argv[2]

import vivozuzar  # noqa: E402

module = os.path.realpath(vivozuzar.__file__)
assert module.startswith(prefix + os.sep), f"module from {module}, not from {prefix}"
with open("/proc/self/maps") as maps:
    libraries = {os.path.realpath(line.split()[-1]) for line in maps if "libVIVozuZar" in line}
assert libraries and all(p.startswith(prefix + os.sep) for p in libraries), libraries
package = os.path.dirname(vivozuzar.__file__)
for name in ("__init__.pyi", "py.typed", "_results.py"):
    assert os.path.exists(os.path.join(package, name)), name

d = vivozuzar.Dictionary.from_xml(os.path.join(examples, "quote-dict.xml"))
with open(os.path.join(examples, "order-query-answer.msg"), "rb") as f:
    answer = vivozuzar.decode(d, 11, f.read())
assert answer.header.total == 25 and len(answer.rows) == 3
print("python: ok", module)
