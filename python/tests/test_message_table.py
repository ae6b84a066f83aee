"""One table of received texts (tests/fixtures/messages/cases.txt) through qdtool msg decode and
vivozuzar.decode: each text taken with the table's rows, the same values from both, or refused
in the same words at the table's place. The C++ suite holds the library's message reader and the
C interface to the same table (tests/lib/MessageTableTest.cpp)."""
import csv
import io
import subprocess

import pytest

import vivozuzar
from conftest import DICT_XML, QDTOOL, SOURCE

TABLE = SOURCE / "tests" / "fixtures" / "messages" / "cases.txt"
ESCAPES = {"r": b"\r", "n": b"\n", "0": b"\0", "\\": b"\\"}


def unescape(text):
    """BYTES of the table: \\r \\n \\0 \\\\ and \\xHH stand for one byte each."""
    out, i = bytearray(), 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            if text[i + 1] == "x":
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            out += ESCAPES.get(text[i + 1], text[i + 1].encode("latin-1"))
            i += 2
            continue
        out += text[i].encode("latin-1")
        i += 1
    return bytes(out)


def read_cases():
    cases = []
    for line in TABLE.read_text(encoding="latin-1").splitlines():
        if not line or line.startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        if word == "case":
            cases.append({"name": rest, "text": b"", "coded": [], "request": False})
            continue
        case = cases[-1]
        if word == "struct":
            case["struct"] = int(rest)
        elif word == "request":
            case["request"] = True
        elif word == "coded":
            case["coded"].append(int(rest))
        elif word == "text":
            case["text"] += unescape(rest)
        elif word == "file":
            case["text"] += (SOURCE / rest).read_bytes()
        elif word == "repeat":
            count, _, data = rest.partition(" ")
            case["text"] += unescape(data) * int(count)
        elif word == "accept":
            case["rows"] = int(rest)
        elif word == "refuse":
            line_no, column, offset, words = rest.split(" ", 3)
            case["place"] = (int(line_no), int(column), int(offset))
            case["words"] = words
    return cases


CASES = read_cases()


def test_the_table_is_read_whole():
    assert len(CASES) >= 20
    assert all("rows" in c or "words" in c for c in CASES)


@pytest.fixture(scope="module")
def table_dict():
    return vivozuzar.Dictionary.from_xml(DICT_XML)


def by_tool(case, tmp_path):
    """The rows of --csv as bytes, or the refusal's words (the file's name left out)."""
    capture = tmp_path / (case["name"] + ".msg")
    capture.write_bytes(case["text"])
    args = [QDTOOL, "msg", "decode", "--dict", str(DICT_XML), "--struct", str(case["struct"]),
            "--csv", "--raw"]
    if case["request"]:
        args.append("--request")
    for field in case["coded"]:
        args += ["--coded", str(field)]
    done = subprocess.run(args + [str(capture)], capture_output=True, check=False)
    if done.returncode != 0:
        words = done.stderr.decode("latin-1").strip()
        prefix = "qdtool: %s: " % capture
        assert words.startswith(prefix), words
        return None, words[len(prefix):]
    rows = list(csv.reader(io.StringIO(done.stdout.decode("latin-1"), newline="")))
    return [[cell.encode("latin-1") for cell in row] for row in rows[1:]], None


@pytest.mark.parametrize("case", CASES, ids=[c["name"] for c in CASES])
def test_the_tool_and_the_module_read_each_text_as_the_table_says(case, table_dict, tmp_path):
    tool_rows, tool_words = by_tool(case, tmp_path)
    try:
        decoded = vivozuzar.decode(table_dict, case["struct"], case["text"], coded=case["coded"],
                                   mapped=False, raw=True, request=case["request"])
    except vivozuzar.MessageError as e:
        module_rows, module_words, module_place = None, e.message, e.place
    else:
        module_rows, module_words, module_place = decoded.rows, None, None
    if "words" in case:
        assert tool_words == case["words"]
        assert module_words == case["words"]
        assert module_place == case["place"]
        return
    assert tool_words is None and module_words is None
    assert len(tool_rows) == len(module_rows) == case["rows"]
    assert tool_rows == [[row[f] for f in decoded.columns] for row in module_rows]
