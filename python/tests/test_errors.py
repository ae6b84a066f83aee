"""Refusals raise exceptions that carry the library's error code and message; nothing is
refused silently, and nothing is read past the bytes given."""
import subprocess

import pytest

import vivozuzar
from conftest import ANSWER_MSG, DICT_XML, MAPPER_XML, QDTOOL, SOURCE

# The library's messages of the fatal codes, as GBK bytes (independent of the library's source).
FATAL = {
    4: b"\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xD7\xAA\xD2\xE5\xD7\xD6\xB1\xE0\xC2\xEB\xB4\xED\xCE\xF3!",
    1: b"\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xBB\xBA\xB3\xE5\xC7\xF8\xD2\xE7\xB3\xF6!",
    6: b"\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xB2\xE5\xC8\xEB\xB9\xFD\xB3\xA4\xCA\xFD\xBE\xDD!",
    7: b"\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xB7\xB5\xBB\xD8\xD0\xC5\xCF\xA2\xD2\xE7\xB3\xF6!",
}


@pytest.mark.parametrize("length, code", [(27, 1), (30, 4)])
def test_a_full_buffer_raises_and_the_answer_becomes_the_error_header(small_dict, length, code):
    # After the first row (11 bytes) of 40: a value of 27 bytes fits but leaves no room for its
    # "|" (1); one of 30 does not fit at all (4).
    answer = vivozuzar.Message.answer(small_dict, 5, capacity=40)
    answer.add_row({10: "600000"})
    with pytest.raises(vivozuzar.MessageError) as refused:
        answer.add_row({10: "x" * length})
    assert refused.value.code == code and FATAL[code].decode("gbk") in str(refused.value)
    assert answer.fatal_error == code
    with pytest.raises(vivozuzar.MessageError, match="refuses further rows") as again:
        answer.add_row({10: "y"})
    assert again.value.code == code
    with pytest.raises(vivozuzar.MessageError) as header:
        answer.set_return(0, "ok", next_page="9")
    assert header.value.code == code
    # What the server sends all the same: return number -2 and the message of the code.
    assert bytes(answer) == b"-2|" + FATAL[code] + b"|0||P9|\r\n"
    h = vivozuzar.decode(small_dict, 5, bytes(answer)).header
    assert (h.code, h.message, h.total, h.next_page) == (-2, FATAL[code].decode("gbk"), 0, "9")


def test_a_header_that_does_not_fit_raises_code_7(small_dict):
    answer = vivozuzar.Message.answer(small_dict, 5, capacity=48)
    answer.add_row({10: "600000", 13: "n" * 20})
    with pytest.raises(vivozuzar.MessageError) as refused:
        answer.set_return(0, "a message that leaves no room")
    assert refused.value.code == 7 and FATAL[7].decode("gbk") in refused.value.message


def test_a_value_of_65535_bytes_raises_code_6_and_writes_nothing(small_dict):
    answer = vivozuzar.Message.answer(small_dict, 5)
    with pytest.raises(vivozuzar.MessageError) as refused:
        answer.add_row({10: "600000", 13: b"v" * 65535})
    assert refused.value.code == 6 and FATAL[6].decode("gbk") in refused.value.message
    assert answer.fatal_error == 0 and bytes(answer) == b""
    answer.add_row({13: b"v" * 65534})
    answer.set_return(0)
    assert len(vivozuzar.decode(small_dict, 5, bytes(answer), raw=True).rows[0][13]) == 65534


def test_a_request_field_outside_the_structure_raises_code_600(small_dict):
    request = vivozuzar.Message.request(small_dict, 4)
    request[10] = "600000"
    with pytest.raises(vivozuzar.MessageError, match="field 13 is not in structure 4") as refused:
        request[13] = "x"
    assert refused.value.code == 600 and request.common_error == 600
    request.add_line()
    assert bytes(request) == b"|600000|\r\n"


@pytest.mark.parametrize("call, error", [
    (lambda d: vivozuzar.Message.answer(d, 5).__setitem__(10, "x"), vivozuzar.Error),
    (lambda d: vivozuzar.Message.request(d, 4).add_row(["x", "y"]), vivozuzar.Error),
    (lambda d: vivozuzar.Message.answer(d, 5).add_line(), vivozuzar.Error),
    (lambda d: vivozuzar.Message.answer(d, 5).add_row(["too", "few"]), ValueError),
    (lambda d: vivozuzar.Message.answer(d, 5).add_row({99: "x"}), KeyError),
    (lambda d: vivozuzar.Message.answer(d, 7), vivozuzar.MessageError),
    (lambda d: vivozuzar.decode(d, 7, b"0||0|||\r\n"), vivozuzar.MessageError),
])
def test_misuse_is_refused(small_dict, call, error):
    with pytest.raises(error):
        call(small_dict)


def test_a_second_return_header_is_refused(small_dict):
    answer = vivozuzar.Message.answer(small_dict, 5)
    answer.set_return(0)
    with pytest.raises(vivozuzar.Error, match="set already"):
        answer.set_return(0)


@pytest.mark.parametrize("data, reason", [
    (b"", "it is empty"),
    (b"0|ok|1|\r\n", "line 0 has 3 items, a return header has 5"),
    (b"0|ok|1|||\r\n600000|1|\r\n", "line 1 has 2 items, structure 5 has 4"),
    (b"0|ok|1|||\r\n600000|1|bad\\q|s|\r\n", "line 1, field 13: the item cannot be read"),
    (b"0|ok|1||X3|\r\n", "the next-page field \"X3\" does not begin with P"),
    (b"0|" + b"m" * 65535 + b"|1|||\r\n", "header item 1 holds more than 65534 bytes"),
    (b"0|ok|1|" + b"c" * 70000 + b"||\r\n", "header item 3 holds more than 65534 bytes"),
])
def test_malformed_messages_raise(small_dict, data, reason):
    with pytest.raises(vivozuzar.MessageError, match=reason):
        vivozuzar.decode(small_dict, 5, data)


@pytest.mark.parametrize("data", [b"0|ok|0|||", b"0|ok|0|||\r\n", b"0|ok|0|||\r\n\0\0"])
def test_an_answer_of_the_header_alone_has_no_rows(small_dict, data):
    got = vivozuzar.decode(small_dict, 5, data)
    assert got.rows == [] and got.header == (0, "ok", 0, "", None)


def test_decode_reads_nothing_past_the_bytes_given(mapped_dict):
    capture = ANSWER_MSG.read_bytes()
    whole = vivozuzar.decode(mapped_dict, 11, capture, typed=False)
    # The same bytes inside a larger buffer: a view of exactly the capture reads the same.
    larger = bytearray(capture + b"9|9|9|9|9|9|9|9|9|9|\r\n")
    assert vivozuzar.decode(mapped_dict, 11, memoryview(larger)[:len(capture)], typed=False) == whole
    # Every cut of the capture either decodes to fewer or shorter rows or is refused; a cut
    # row is never completed from bytes beyond the cut.
    for n in range(1, len(capture)):
        try:
            got = vivozuzar.decode(mapped_dict, 11, capture[:n], typed=False)
        except vivozuzar.MessageError:
            continue
        for row, full in zip(got.rows, whole.rows):
            assert all(full[f].startswith(v) for f, v in row.items())


def test_a_view_whose_bytes_do_not_follow_each_other_is_refused(mapped_dict):
    # A strided or reversed view starts at one byte but shows others: reading its length from
    # its first byte would decode bytes it does not show, or read past the end of the buffer.
    capture = ANSWER_MSG.read_bytes()
    doubled = bytes(b for c in capture for b in (c, c))
    image = mapped_dict.to_image()
    for call in (lambda: vivozuzar.decode(mapped_dict, 11, memoryview(doubled)[::2]),
                 lambda: vivozuzar.decode(mapped_dict, 11, memoryview(capture)[::-1]),
                 lambda: vivozuzar.Dictionary.from_image(memoryview(image)[::-1])):
        with pytest.raises(BufferError):
            call()
    assert vivozuzar.decode(mapped_dict, 11, memoryview(doubled)[::2].tobytes()).rows


@pytest.mark.parametrize("extra, whole", [(1, True), (2, False)])
def test_a_value_of_65535_bytes_is_read_whole_and_a_longer_one_refused(small_dict, extra, whole):
    # The library writes a byte value of 65,535 bytes; with an escaped byte in it, its text is
    # longer than the value. The module writes at most 65,534: the text is lengthened by hand.
    answer = vivozuzar.Message.answer(small_dict, 5)
    answer.add_row({13: b"|" + b"a" * 65533})
    answer.set_return(0)
    data = bytes(answer).replace(b"a" * 65533, b"a" * (65533 + extra))
    if whole:
        got = vivozuzar.decode(small_dict, 5, data, raw=True).rows[0][13]
        assert got == b"|" + b"a" * 65534
    else:
        with pytest.raises(vivozuzar.MessageError, match="more than 65535 bytes"):
            vivozuzar.decode(small_dict, 5, data, raw=True)


def lf_only(capture):
    return capture.replace(b"\r\n", b"\n")


BAD_MESSAGES = "tests/fixtures/qdtool/input/bad-{}.msg"
MALFORMED = [
    # (structure, the capture, the words of the refusal)
    pytest.param(11, lambda: lf_only(ANSWER_MSG.read_bytes()),
                 "line 0 holds the control byte 0x0A at offset 45 \\(hint: its lines end in LF only",
                 id="lf-line-ends"),
    pytest.param(13, ANSWER_MSG.read_bytes, "line 1 has 10 items, structure 13 has 8",
                 id="answer-of-another-structure"),
    pytest.param(11, lambda: ANSWER_MSG.read_bytes()[:-3], "ends inside an item", id="cut-last-line"),
    pytest.param(11, lambda: ANSWER_MSG.read_bytes() + b"\r\n", "hint: the file ends with an empty line \\(CR LF\\)",
                 id="empty-line-after-the-last"),
] + [pytest.param(15, (lambda name: lambda: (SOURCE / BAD_MESSAGES.format(name)).read_bytes())(name),
                  words, id=name) for name, words in [
    ("item-count", "line 1 has 2 items, structure 15 has 4"),
    ("escape", "line 1, field 405: the item cannot be read \\(invalid escape code\\)"),
    ("after-zero", "byte 0x6A at offset 12 follows"),
    ("huge-return", "the header's return number 99999999999999999999 is beyond 32 bits"),
]]


@pytest.mark.parametrize("struct_id, capture, words", MALFORMED)
def test_a_malformed_capture_is_refused_as_the_tool_refuses_it(tmp_path, struct_id, capture, words):
    data = capture()
    path = tmp_path / "capture.msg"
    path.write_bytes(data)
    done = subprocess.run([QDTOOL, "msg", "decode", "--dict", str(DICT_XML), "--struct", str(struct_id),
                           str(path)], capture_output=True, check=False)
    assert done.returncode == 2
    # The tool names the file; the words after it are the library's, which decode raises.
    tool = done.stderr.decode("ascii").strip().removeprefix("qdtool: ").removeprefix(f"{path}: ")
    with pytest.raises(vivozuzar.MessageError, match=words) as refused:
        vivozuzar.decode(vivozuzar.Dictionary.from_xml(DICT_XML), struct_id, data)
    assert str(refused.value) == tool and refused.value.code is None


BAD_FILES = sorted((SOURCE / "tests/fixtures/qdtool/input").glob("bad-*.xml"))


@pytest.mark.parametrize("path", BAD_FILES, ids=[p.stem for p in BAD_FILES])
def test_a_refused_dictionary_file_gives_the_tools_reason(path):
    done = subprocess.run([QDTOOL, "dict", "show", str(path)], capture_output=True, check=False)
    assert done.returncode == 2
    tool = done.stderr.decode("utf-8").strip().removeprefix("qdtool: ")
    with pytest.raises(vivozuzar.DictionaryError) as by_path:
        vivozuzar.Dictionary.from_xml(str(path))
    assert str(by_path.value) == tool
    with pytest.raises(vivozuzar.DictionaryError) as by_bytes:
        vivozuzar.Dictionary.from_xml(path.read_bytes())
    assert str(by_bytes.value) == tool.replace(str(path), "the dictionary file given as bytes")


def test_dictionaries_that_are_refused(tmp_path):
    with pytest.raises(FileNotFoundError):
        vivozuzar.Dictionary.from_xml(tmp_path / "missing.xml")
    bad = tmp_path / "bad.xml"
    bad.write_bytes(b"not xml")
    image = vivozuzar.Dictionary.from_xml(DICT_XML).to_image()
    with pytest.raises(vivozuzar.DictionaryError, match="1 bytes follow the image's end"):
        vivozuzar.Dictionary.from_image(image + b"\0")
    for cut in (b"", image[:1], image[:100]):
        with pytest.raises(vivozuzar.DictionaryError):
            vivozuzar.Dictionary.from_image(cut)
    d = vivozuzar.Dictionary.from_xml(DICT_XML)
    with pytest.raises(FileNotFoundError):
        d.load_mapper(tmp_path / "missing-mapper.xml")
    with pytest.raises(vivozuzar.DictionaryError, match="field-mapper file"):
        d.load_mapper(bad)


def test_the_mapping_cannot_change_under_a_live_message(quote_dict):
    answer = vivozuzar.Message.answer(quote_dict, 11)
    with pytest.raises(vivozuzar.Error, match="in use by 1 message"):
        quote_dict.load_mapper(MAPPER_XML)
    del answer
    quote_dict.load_mapper(MAPPER_XML)
    assert quote_dict.structs[11][:2] == (300, 201)


def test_errors_carry_code_and_message():
    e = vivozuzar.MessageError("text", 4)
    assert (e.code, e.message, str(e)) == (4, "text", "text")
    assert issubclass(vivozuzar.MessageError, vivozuzar.Error)
    assert issubclass(vivozuzar.DictionaryError, vivozuzar.Error)
    assert vivozuzar.Error("x").code is None
