"""The package's types as a user's type checker sees them: `mypy --strict` over the README's
Python snippets, the shipped example and the two shapes of decode, with the package found where
it is, a folder with py.typed on the search path (the build tree) or in site-packages. The
README's snippets also run, from the source tree."""
import os
import pathlib
import re
import site
import subprocess
import sys

import pytest

import vivozuzar
from conftest import EXAMPLES, SOURCE

pytest.importorskip("mypy", reason="mypy is not installed (Debian's package mypy)")

PACKAGE = pathlib.Path(vivozuzar.__file__).resolve().parent

# Each line names what mypy must say of it, or nothing: decode's two shapes have two types.
SHAPES = '''\
from collections.abc import Mapping, Sequence
from typing import assert_type
import vivozuzar

d = vivozuzar.Dictionary.from_xml("quote-dict.xml")
data = b""
assert_type(vivozuzar.decode(d, 11, data), vivozuzar.Decoded)
assert_type(vivozuzar.decode(d, 11, data, as_columns=False), vivozuzar.Decoded)
assert_type(vivozuzar.decode(d, 11, data, as_columns=True), vivozuzar.DecodedColumns)
flag: bool = True
assert_type(vivozuzar.decode(d, 11, data, as_columns=flag),
            vivozuzar.Decoded | vivozuzar.DecodedColumns)
by_row: Mapping[int, object] = vivozuzar.decode(d, 11, data).rows[0]
by_column: Sequence[object] = vivozuzar.decode(d, 11, data, as_columns=True).rows[202]
vivozuzar.decode(d, 11, data, as_columns=True).rows[202].keys()  # E: a column is a list
vivozuzar.decode(d, 11, data).rows["x"]  # E: rows are a list
version: int = d.version  # E: the version is its text
'''


def readme_snippets():
    """The README's indented Python blocks of the section "From Python": those that begin
    with `import vivozuzar`."""
    text = (SOURCE / "README.md").read_text(encoding="utf-8")
    section = text.split("\n## From Python\n", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"(?:^(?: {4}.*)?\n)+", section, flags=re.M)
    snippets = ["\n".join(line[4:] for line in b.strip("\n").split("\n"))
                for b in blocks if b.strip().startswith("import vivozuzar")]
    assert snippets, "the README shows no Python snippet"
    return snippets


def in_site_packages():
    roots = [pathlib.Path(p).resolve() for p in site.getsitepackages()]
    return any(root in PACKAGE.parents for root in roots)


@pytest.fixture(scope="module")
def mypy_report(tmp_path_factory):
    """One run of mypy --strict over every file of the module's cases; its lines by file."""
    work = tmp_path_factory.mktemp("typing")
    files = {"example": EXAMPLES / "decode_capture.py", "shapes": work / "shapes.py"}
    files["shapes"].write_text(SHAPES, encoding="utf-8")
    for i, snippet in enumerate(readme_snippets()):
        files[f"readme{i}"] = work / f"readme{i}.py"
        files[f"readme{i}"].write_text(snippet + "\n", encoding="utf-8")
    env = dict(os.environ)
    if not in_site_packages():
        env["MYPYPATH"] = str(PACKAGE.parent)  # the build tree
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-error-summary", "--show-error-codes",
         "--cache-dir", str(work / "cache"), "--python-executable", sys.executable,
         *map(str, files.values())], capture_output=True, text=True, env=env, check=False)
    assert "error: Cannot find implementation or library stub" not in done.stdout, done.stdout
    report = {name: [l for l in done.stdout.splitlines() if l.startswith(str(path) + ":")]
              for name, path in files.items()}
    # Every line mypy wrote belongs to one of the files, so none is passed over.
    assert sum(map(len, report.values())) == len(done.stdout.splitlines()), done.stdout
    return report


def test_the_readme_snippets_and_the_example_pass_mypy_strict(mypy_report):
    for name, lines in mypy_report.items():
        if name != "shapes":
            assert lines == [], name


def test_decode_has_one_type_per_shape_and_mypy_finds_the_misuses(mypy_report):
    expected = {i + 1 for i, line in enumerate(SHAPES.splitlines()) if "# E:" in line}
    flagged = {int(l.split(":")[1]) for l in mypy_report["shapes"] if ": error:" in l}
    assert flagged == expected, mypy_report["shapes"]


def test_the_readme_snippets_run():
    here = os.getcwd()
    os.chdir(SOURCE)
    try:
        for snippet in readme_snippets():
            exec(compile(snippet, "README.md", "exec"), {})
    finally:
        os.chdir(here)
