"""Values on their way through a message: str as GBK, bytes of every value, numbers, and the
coded forms, against independent references (Python's own GBK and Base64 codecs, the tool's
escape fixture and its digit-coded request)."""
import base64

import pytest

import vivozuzar
from conftest import DICT_XML, SOURCE, qdtool

ALL_BYTES = (SOURCE / "tests/fixtures/qdtool/input/all-bytes.bin").read_bytes()
ALL_BYTES_ESCAPED = (SOURCE / "tests/fixtures/qdtool/expected/all-bytes.esc").read_bytes()


def items_of_row(message_bytes, line=1):
    """The raw item texts of one line (a line's items hold no "|" once escaped)."""
    return message_bytes.split(b"\r\n")[line].split(b"|")[:-1]


def one_row(d, values, **forms):
    answer = vivozuzar.Message.answer(d, 5, **forms)
    answer.add_row(values)
    answer.set_return(0)
    return bytes(answer)


@pytest.mark.parametrize("note", [
    "浦发银行", "涨幅%|\\r\\n", "A|B\r\nC\\", "", "数据字典缓冲区溢出!", "全角　空格",
])
def test_gbk_texts_round_trip(small_dict, note):
    text = one_row(small_dict, {10: "600000", 12: 1, 13: note})
    row = vivozuzar.decode(small_dict, 5, text).rows[0]
    assert row == {10: "600000", 12: 1, 13: note, 11: ""}
    assert vivozuzar.decode(small_dict, 5, text, raw=True).rows[0][13] == note.encode("gbk")


def test_every_byte_value_is_escaped_as_the_tool_escapes_it_and_comes_back(small_dict):
    text = one_row(small_dict, {13: ALL_BYTES})
    assert items_of_row(text)[2] == ALL_BYTES_ESCAPED
    assert vivozuzar.decode(small_dict, 5, text, raw=True).rows[0][13] == ALL_BYTES
    with pytest.raises(vivozuzar.MessageError, match="line 1, field 13: the value is no GBK text"):
        vivozuzar.decode(small_dict, 5, text)


@pytest.mark.parametrize("value, text", [
    (0, b"0"), (-1, b"-1"), (2**31 - 1, b"2147483647"), (-2**31, b"-2147483648"),
    (True, b"1"), (12345678901234567890, b"12345678901234567890"), (None, b""), (b"\x00", b"\\0"),
])
def test_numbers_and_empty_values(small_dict, value, text):
    assert items_of_row(one_row(small_dict, {13: value}))[2] == text


def test_a_value_gbk_cannot_carry_or_of_another_type_is_refused_before_writing(small_dict):
    answer = vivozuzar.Message.answer(small_dict, 5)
    with pytest.raises(ValueError, match="GBK cannot carry"):
        answer.add_row({13: "\U0001F600"})
    with pytest.raises(TypeError, match="not float"):
        answer.add_row({12: 1.5})
    answer.add_row({10: "ok"})  # nothing of the refused rows was written
    answer.set_return(0)
    assert vivozuzar.decode(small_dict, 5, bytes(answer)).rows == [{10: "ok", 12: None, 13: "", 11: ""}]


VALUE = "会话 S-1|x\\y".encode("gbk")


def test_base64_form_is_standard_base64(small_dict):
    text = one_row(small_dict, {13: VALUE}, base64=(13,))
    assert items_of_row(text)[2] == base64.b64encode(VALUE)
    assert vivozuzar.decode(small_dict, 5, text, base64=(13,), raw=True).rows[0][13] == VALUE


def test_coded_form_is_the_base64_of_the_enciphered_form(small_dict):
    coded = one_row(small_dict, {13: VALUE}, coded=(13,))
    enciphered = one_row(small_dict, {13: VALUE}, encipher=(13,))
    cipher_bytes = qdtool("codec", "unescape", stdin=items_of_row(enciphered)[2])
    assert len(cipher_bytes) % 8 == 0 and VALUE not in cipher_bytes
    assert items_of_row(coded)[2] == base64.b64encode(cipher_bytes)
    for text, forms in ((coded, {"coded": (13,)}), (enciphered, {"encipher": (13,)})):
        assert vivozuzar.decode(small_dict, 5, text, raw=True, **forms).rows[0][13] == VALUE
    # Refused in qdtool's words, with the place of the item.
    with pytest.raises(vivozuzar.MessageError,
                       match="line 1, field 13: the item cannot be read with the library key and Base64") as e:
        vivozuzar.decode(small_dict, 5, one_row(small_dict, {13: "plain"}), coded=(13,))
    assert e.value.place[:2] == (1, 2)


def test_digit_code_matches_the_tools_request(tmp_path):
    d = vivozuzar.Dictionary.from_xml(DICT_XML)
    values = {101: "S-1", 103: "a\\b|c", 201: "600000", 301: "B", 302: "10.50", 303: "1200"}
    out = tmp_path / "order.msg"
    qdtool("msg", "encode", "--dict", DICT_XML, "--struct", 8, "--digits", 303,
           *[f"{f}={v}" for f, v in values.items()], "-o", out)
    request = vivozuzar.Message.request(d, 8, digits=(303,))
    for f, v in values.items():
        request[f] = v
    request.add_line()
    assert bytes(request) == out.read_bytes()
    row = vivozuzar.decode(d, 8, out.read_bytes(), digits=(303,)).rows[0]
    assert row[303] == 1200 and row[103] == "a\\b|c"
    assert vivozuzar.decode(d, 8, out.read_bytes()).rows[0][303] != 1200


def test_digit_code_refuses_what_it_would_cut(small_dict):
    answer = vivozuzar.Message.answer(small_dict, 5, digits=(13,))
    answer.add_row({13: "x" * 341})
    with pytest.raises(ValueError, match="at most 341 bytes"):
        answer.add_row({13: "x" * 342})
    with pytest.raises(ValueError, match="the digit code is a form of its own"):
        vivozuzar.Message.answer(small_dict, 5, digits=(13,), coded=(13,))
    with pytest.raises(ValueError, match="field 99 is not in structure 5"):
        vivozuzar.Message.answer(small_dict, 5, coded=(99,))
