"""The shipped captures against the tool: Python decodes them to what `qdtool msg decode --json`
shows, and writes them again byte for byte from the shipped CSV and values."""
import csv
import io

import pytest

import vivozuzar
from conftest import (ANSWER_CSV, ANSWER_MSG, DICT_XML, MAPPER_XML, REQUEST_MSG, SOURCE,
                      needs_dev_key, qdtool, qdtool_json, tool_type_names)

CASES = [
    # (structure, capture, mapper, coded fields)
    pytest.param(11, ANSWER_MSG, None, (), id="answer"),
    pytest.param(11, ANSWER_MSG, MAPPER_XML, (), id="answer-mapped"),
    pytest.param(10, REQUEST_MSG, None, (), id="request-coded-left-as-text"),
    pytest.param(10, REQUEST_MSG, MAPPER_XML, (101,), id="request-deciphered", marks=needs_dev_key),
]


@pytest.mark.parametrize("struct_id, capture, mapper, coded", CASES)
def test_capture_decodes_to_what_the_tool_shows(struct_id, capture, mapper, coded):
    args = ["msg", "decode", "--dict", DICT_XML, "--struct", struct_id, "--json", capture]
    if mapper:
        args += ["--mapper", mapper]
    for f in coded:
        args += ["--coded", f]
    tool = qdtool_json(*args)

    d = vivozuzar.Dictionary.from_xml(DICT_XML)
    if mapper:
        d.load_mapper(mapper)
    got = vivozuzar.decode(d, struct_id, capture.read_bytes(), coded=coded, typed=False)

    assert got.kind == tool["kind"]
    assert got.columns == [c["field"] for c in tool["columns"]]
    assert [d.fields[f].desc for f in got.columns] == [c["desc"] for c in tool["columns"]]
    assert [[row[f] for f in got.columns] for row in got.rows] == tool["rows"]
    # Typed, each value is the tool's text read as its type name says (Python's own int and
    # float), None for an empty number.
    typed = vivozuzar.decode(d, struct_id, capture.read_bytes(), coded=coded)
    kinds = {"int": int, "long": int, "float": float, "double": float}
    type_names = tool_type_names(mapper)
    want = [kinds.get(type_names[f], str) for f in got.columns]
    assert [typed.types[f] for f in got.columns] == want
    assert [[row[f] for f in got.columns] for row in typed.rows] == [
        [t(v) if t is str or v != "" else None for t, v in zip(want, row)] for row in tool["rows"]]
    assert typed._replace(rows=got.rows, types=got.types) == got
    if tool["kind"] == "answer":
        h = tool["header"]
        assert tuple(got.header) == (h["return"], h["message"], h["total"], h["cookies"],
                                     h["next_page"])
    else:
        assert got.header is None
    # The same values by column, ready for a table.
    by_column = vivozuzar.decode(d, struct_id, capture.read_bytes(), coded=coded, as_columns=True)
    assert isinstance(by_column, vivozuzar.DecodedColumns)
    assert list(by_column.rows) == got.columns
    assert by_column.rows == {f: [row[f] for row in typed.rows] for f in got.columns}


def shipped_rows():
    """The shipped CSV: a heading of field numbers, then rows of GBK values."""
    reader = csv.reader(io.StringIO(ANSWER_CSV.read_bytes().decode("gbk"), newline=""))
    heading = [int(f) for f in next(reader)]
    return [dict(zip(heading, row)) for row in reader]


def test_writing_the_shipped_csv_gives_the_shipped_answer():
    d = vivozuzar.Dictionary.from_xml(DICT_XML)
    message = (SOURCE / "tests/fixtures/qdtool/input/message.txt").read_bytes().decode("gbk").strip()
    answer = vivozuzar.Message.answer(d, 11)
    for row in shipped_rows():
        answer.add_row(row)
    answer.set_return(0, message, total=25, cookies={101: "S8F3A61C2", 105: "10.0.8.15"},
                      next_page="3")
    assert bytes(answer) == ANSWER_MSG.read_bytes()


def test_rows_as_sequences_in_dictionary_order_give_the_same_bytes():
    d = vivozuzar.Dictionary.from_xml(DICT_XML)
    d.load_mapper(MAPPER_XML)  # the mapping changes the display, never the line
    order = d.unmapped_structs[11]
    by_dict, by_seq = vivozuzar.Message.answer(d, 11), vivozuzar.Message.answer(d, 11)
    for row in shipped_rows():
        by_dict.add_row(row)
        by_seq.add_row([row[f] for f in order])
    cookies = vivozuzar.Cookies({101: "S8F3A61C2", 105: "10.0.8.15"})
    by_dict.set_return(0, "查询成功", 25, cookies, "3")
    by_seq.set_return(0, "查询成功".encode("gbk"), 25, cookies, b"3")
    assert bytes(by_dict) == bytes(by_seq) == ANSWER_MSG.read_bytes()


@needs_dev_key
def test_writing_the_shipped_request_gives_the_capture():
    d = vivozuzar.Dictionary.from_xml(DICT_XML)
    request = vivozuzar.Message.request(d, 10, coded=(101,))
    for field, value in {101: "S8F3A61C2", 103: "8800123456", 500: 0, 501: 3}.items():
        request[field] = value
    request.add_line()
    assert bytes(request) == REQUEST_MSG.read_bytes()


def test_a_session_carries_the_answers_cookie_into_the_next_request(tmp_path):
    # The client side: the answer's cookies fill the cache (session_id 101 and op_station 105
    # are cache fields); the next request takes its cache fields from there, as they were
    # cached (the library fills them uncoded).
    d = vivozuzar.Dictionary.from_xml(DICT_XML)
    cache = vivozuzar.Cache()
    vivozuzar.decode(d, 11, ANSWER_MSG.read_bytes(), cache=cache)
    assert dict(cache.items()) == {101: b"S8F3A61C2", 105: b"10.0.8.15"}

    request = vivozuzar.Message.request(d, 10)
    request[500], request[501] = 0, 3
    assert request.fill_cache_and_add_line(cache) is False  # account 103 is not cached yet
    cache[103] = "8800123456"
    request = vivozuzar.Message.request(d, 10)
    request[500], request[501] = 0, 3
    assert request.fill_cache_and_add_line(cache) is True
    out = tmp_path / "request.msg"
    qdtool("msg", "encode", "--dict", DICT_XML, "--struct", 10, "101=S8F3A61C2",
           "103=8800123456", "500=0", "501=3", "-o", out)
    assert bytes(request) == out.read_bytes()


def test_unmapped_decode_of_a_mapped_dictionary_is_the_plain_dictionarys_decode(quote_dict,
                                                                              mapped_dict):
    data = ANSWER_MSG.read_bytes()
    plain = vivozuzar.decode(quote_dict, 11, data)
    assert vivozuzar.decode(mapped_dict, 11, data, mapped=False) == plain
    assert plain.columns == list(quote_dict.unmapped_structs[11])
    # The mapping reorders the columns, never the values of a row.
    assert vivozuzar.decode(mapped_dict, 11, data).rows == plain.rows
