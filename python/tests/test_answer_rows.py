"""qdtool msg answer reads its row file in pieces, twice: a record cut at any byte by a piece's end
(a doubled quote, a CR LF, a lone CR, a quoted line break, an empty quoted cell) gives the answer
that the file held whole gives (standard input is held whole), and a long answer, written in
batches after its header, is the one the module writes into one buffer."""
import subprocess

import pytest

import vivozuzar
from conftest import DICT_XML, QDTOOL

PIECE = 1 << 16  # the tool's reading
TRICKY = b'"a""b\r\nc",x\r\r\n"",y\n'  # rows ['a"b\r\nc', 'x\r'] and ['', 'y']


def answer(rows_arg, stdin=None, *extra):
    done = subprocess.run([QDTOOL, "msg", "answer", "--dict", str(DICT_XML), "--struct", "9",
                           "--rows", str(rows_arg), "--input-encoding", "gbk", *extra],
                          input=stdin, capture_output=True, check=False)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    return done.stdout


@pytest.mark.parametrize("cut", range(len(TRICKY) + 1))
def test_a_record_cut_at_any_byte_reads_as_the_whole_file(tmp_path, cut):
    # The heading and one long row put the piece's end at byte `cut` of the tricky records.
    heading = b"300,306\r\n"
    filler = PIECE - cut - len(heading) - len(b",1\r\n")
    text = heading + b"F" * filler + b",1\r\n" + TRICKY + b"G,2"
    rows = tmp_path / "rows.csv"
    rows.write_bytes(text)
    whole = answer("-", text)
    assert answer(rows) == whole
    assert whole.endswith(b'a"b\\r\\nc|x\\r|\r\n|y|\r\nG|2|\r\n')


def test_a_long_answer_is_the_one_the_module_writes(tmp_path):
    count = 70_000  # past the 16-bit line count, and many batches
    values = [(f"2024{i:09d}" + "\\|," * (i % 3), str(93015 + i % 60)) for i in range(count)]
    lines = ["300,306"] + ['"%s",%s' % (a, b) if "," in a else "%s,%s" % (a, b) for a, b in values]
    rows = tmp_path / "rows.csv"
    rows.write_bytes(("\r\n".join(lines) + "\r\n").encode())
    d = vivozuzar.Dictionary.from_xml(DICT_XML)
    message = vivozuzar.Message.answer(d, 9, capacity=64 << 20)
    for a, b in values:
        message.add_row([a, b])
    message.set_return(0, None, count)
    assert answer(rows, None, "--force") == bytes(message)


def test_a_fault_in_the_last_row_writes_nothing(tmp_path):
    rows = tmp_path / "rows.csv"
    rows.write_bytes(b"300,306\r\n" + b"A1,93015\r\n" * 50_000 + b"A2,1,x\r\n")
    out = tmp_path / "answer.msg"
    out.write_bytes(b"kept")
    for target in ("-", out):
        done = subprocess.run([QDTOOL, "msg", "answer", "--dict", str(DICT_XML), "--struct", "9",
                               "--rows", str(rows), "-o", str(target)],
                              capture_output=True, check=False)
        assert done.returncode == 2 and done.stdout == b""
        assert done.stderr.decode().endswith(
            "row 50001 has 3 values, the heading names 2 fields\n")
    assert out.read_bytes() == b"kept" and sorted(p.name for p in tmp_path.iterdir()) == [
        "answer.msg", "rows.csv"]
