"""Values by the dictionary's types: numbers as int or float where the file's type name says so,
texts as str, the names of fields and types as the file gives them, the version as its text,
and the columns as NumPy arrays and a pandas DataFrame."""
import math

import pytest

import vivozuzar

# One answer (5) with a field of each type name; "Long" is matched ignoring ASCII case, and
# field 19 has a type the file does not list (code 0).
TYPED_XML = b"""<?xml version="1.0" encoding="gb2312"?>
<root>
  <version>3.12</version>
  <buildno>1</buildno>
  <types>
    <type id="1" name="char"/><type id="2" name="string"/><type id="3" name="int"/>
    <type id="4" name="Long"/><type id="5" name="float"/><type id="6" name="double"/>
    <type id="7" name="short"/><type id="8" name="int64"/><type id="9" name="binary"/>
  </types>
  <aligns><align id="1" name="left"/></aligns>
  <fields>
    <field id="10" name="c" desc="c" type="char" align="left" width="1" visible="1" cache="0"/>
    <field id="11" name="s" desc="s" type="string" align="left" width="8" visible="1" cache="0"/>
    <field id="12" name="i" desc="i" type="int" align="left" width="8" visible="1" cache="0"/>
    <field id="13" name="l" desc="l" type="Long" align="left" width="8" visible="1" cache="0"/>
    <field id="14" name="f" desc="f" type="float" align="left" width="8" visible="1" cache="0"/>
    <field id="15" name="d" desc="d" type="double" align="left" width="8" visible="1" cache="0"/>
    <field id="16" name="h" desc="h" type="short" align="left" width="8" visible="1" cache="0"/>
    <field id="17" name="q" desc="q" type="int64" align="left" width="8" visible="1" cache="0"/>
    <field id="18" name="b" desc="b" type="binary" align="left" width="8" visible="1" cache="0"/>
    <field id="19" name="u" desc="u" type="unlisted" align="left" width="8" visible="1" cache="0"/>
  </fields>
  <sessions>
    <session name="t">
      <request id="4"><s/></request>
      <response id="5"><c/><s/><i/><l/><f/><d/><h/><q/><b/><u/></response>
    </session>
  </sessions>
</root>
"""
FIELD = {"char": 10, "string": 11, "int": 12, "Long": 13, "float": 14, "double": 15,
         "short": 16, "int64": 17, "binary": 18, None: 19}


@pytest.fixture(scope="module")
def typed_dict():
    return vivozuzar.Dictionary.from_xml(TYPED_XML)


def answer(d, rows):
    message = vivozuzar.Message.answer(d, 5)
    for row in rows:
        message.add_row(row)
    message.set_return(0)
    return bytes(message)


def test_fields_name_their_type_and_the_python_type_of_their_values(typed_dict):
    want = {"char": str, "string": str, "int": int, "Long": int, "float": float, "double": float,
            "short": int, "int64": int, "binary": str, None: str}
    for type_name, field in FIELD.items():
        f = typed_dict.fields[field]
        assert (f.type_name, f.value_type) == (type_name, want[type_name]), field
    assert typed_dict.fields[13].name == "l"
    got = vivozuzar.decode(typed_dict, 5, answer(typed_dict, [{}]))
    assert got.types == {f.id: f.value_type for f in map(typed_dict.fields.get, got.columns)}


@pytest.mark.parametrize("type_name, text, value", [
    ("int", "-12", -12), ("int", "+7", 7), ("int", " 42", 42), ("int", "007", 7),
    ("Long", "2147483648", 2**31), ("int64", "-12345678901234567890", -12345678901234567890),
    ("short", "0", 0),
    ("float", "10.50", 10.5), ("float", "7", 7.0), ("float", ".5", 0.5), ("float", "5.", 5.0),
    ("double", "-1.25e3", -1250.0), ("double", "1E-2", 0.01), ("double", " 3", 3.0),
    ("double", "1e999", math.inf), ("double", "-1e999", -math.inf), ("float", "\t2.5", 2.5),
    ("int", "999999999999999999", 999999999999999999), ("int", "-0", 0),
    ("int64", "1000000000000000000", 10**18),
    ("int", "", None), ("double", "", None),
    ("string", "007", "007"), ("char", "1", "1"), ("binary", "12", "12"), (None, "12", "12"),
])
def test_a_value_comes_as_its_type_says(typed_dict, type_name, text, value):
    field = FIELD[type_name]
    data = answer(typed_dict, [{field: text}])
    got = vivozuzar.decode(typed_dict, 5, data).rows[0][field]
    assert type(got) is type(value) and got == value
    # The text as it came, whatever the type, without the types or as bytes.
    assert vivozuzar.decode(typed_dict, 5, data, typed=False).rows[0][field] == text
    assert vivozuzar.decode(typed_dict, 5, data, raw=True).rows[0][field] == text.encode()


def test_a_column_of_repeated_and_changing_texts_gives_each_rows_own(typed_dict):
    names = ["浦发银行", "浦发银行", "招商银行", "浦发银行", "", "招商银行", "abc", "招商银行"]
    data = answer(typed_dict, [{11: n} for n in names])
    assert vivozuzar.decode(typed_dict, 5, data, as_columns=True).rows[11] == names
    assert [r[11] for r in vivozuzar.decode(typed_dict, 5, data).rows] == names


@pytest.mark.parametrize("type_name, text", [
    ("int", "1.5"), ("int", "abc"), ("int", "12 "), ("int", "0x10"), ("int", "1_000"),
    ("int", "-"), ("Long", "1e3"), ("float", "nan"), ("float", "inf"), ("float", "1,5"),
    ("float", "."), ("double", "1e"), ("double", "1_0.0"), ("double", "--1"), ("float", "1.5 "),
])
def test_a_number_fields_text_that_is_no_number_is_refused(typed_dict, type_name, text):
    field = FIELD[type_name]
    data = answer(typed_dict, [{}, {field: text}])
    with pytest.raises(vivozuzar.MessageError, match=f"line 2, field {field}: .* is no "):
        vivozuzar.decode(typed_dict, 5, data)
    assert vivozuzar.decode(typed_dict, 5, data, typed=False).rows[1][field] == text


def test_a_dictionary_from_an_image_names_nothing_and_gives_texts(typed_dict):
    from_image = vivozuzar.Dictionary.from_image(typed_dict.to_image())
    f = from_image.fields[12]
    assert (f.name, f.type_name, f.value_type, f.type) == (None, None, str, typed_dict.fields[12].type)
    data = answer(typed_dict, [{12: "5", 14: "2.5"}])
    assert vivozuzar.decode(from_image, 5, data).rows[0] == vivozuzar.decode(
        typed_dict, 5, data, typed=False).rows[0]


@pytest.mark.parametrize("version, text, code", [
    ("3.12", "3.12", 780), ("1.02", "1.02", 0x0102), ("1.1", "1.10", 0x010A), ("0.0", "0.00", 0),
    (0x0105, "1.05", 0x0105), (0xFFFF, "255.255", 0xFFFF),
])
def test_the_version_is_its_text_beside_its_number(version, text, code):
    d = vivozuzar.Dictionary(version, 7)
    assert (d.version, d.version_code, d.build_no) == (text, code, 7)
    assert vivozuzar.Dictionary.from_image(d.to_image()).version == text


@pytest.mark.parametrize("version", [-1, 65536, 1.5, None])
def test_a_version_that_is_no_16_bit_number_or_text_is_refused(version):
    with pytest.raises(TypeError):
        vivozuzar.Dictionary(version)


ROWS = [{12: "1", 14: "1.5", 11: "a"}, {12: "", 14: "", 11: ""}, {12: "-3", 14: "2e1", 11: "浦发"}]


def test_columns_as_numpy_arrays_have_the_fields_types(typed_dict):
    numpy = pytest.importorskip("numpy", reason="NumPy is not installed (Debian's python3-numpy)")
    columns = vivozuzar.decode(typed_dict, 5, answer(typed_dict, ROWS), as_columns=True)
    arrays = columns.arrays()
    assert list(arrays) == columns.columns
    ints, floats = arrays[12], arrays[14]
    assert ints.dtype == numpy.int64 and floats.dtype == numpy.float64
    assert list(numpy.ma.getmaskarray(ints)) == [False, True, False]
    assert ints[0] == 1 and ints[2] == -3
    assert floats[0] == 1.5 and math.isnan(floats[1]) and floats[2] == 20.0
    assert arrays[11] == ["a", "", "浦发"]
    # A column without an empty value is a plain array.
    whole = vivozuzar.decode(typed_dict, 5, answer(typed_dict, [ROWS[0]]), as_columns=True)
    assert type(whole.arrays()[12]) is numpy.ndarray


def test_a_dataframe_in_one_call_has_typed_columns(typed_dict):
    pandas = pytest.importorskip("pandas", reason="pandas is not installed (Debian's python3-pandas)")
    data = answer(typed_dict, ROWS)
    frame = vivozuzar.decode_frame(typed_dict, 5, data)
    assert list(frame.columns) == vivozuzar.decode(typed_dict, 5, data).columns
    assert str(frame[12].dtype) == "Int64" and str(frame[13].dtype) == "Int64"
    assert frame[14].dtype == "float64" and frame[11].dtype == object
    assert frame[12].tolist()[0::2] == [1, -3] and frame[12].isna().tolist() == [False, True, False]
    assert frame[14].tolist()[0::2] == [1.5, 20.0] and math.isnan(frame[14][1])
    assert frame[11].tolist() == ["a", "", "浦发"]
    assert frame.equals(vivozuzar.decode(typed_dict, 5, data, as_columns=True).frame())
    # Without the types every column is text.
    assert (vivozuzar.decode_frame(typed_dict, 5, data, typed=False).dtypes == object).all()
