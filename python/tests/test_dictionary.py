"""The dictionary's views against the tool's `dict show --json` and `dict export`, with and
without the mapping, and the image round trip."""
import os
import tempfile

import pytest

import vivozuzar
from conftest import DICT_XML, MAPPER_XML, SMALL_XML, qdtool, qdtool_json


@pytest.mark.parametrize("mapper", [None, MAPPER_XML], ids=["unmapped", "mapped"])
def test_views_show_what_the_tool_shows(mapper):
    args = ["dict", "show", DICT_XML, "--json"] + (["--mapper", mapper] if mapper else [])
    tool = qdtool_json(*args)
    d = vivozuzar.Dictionary.from_xml(DICT_XML)
    if mapper:
        d.load_mapper(mapper)
    assert (d.version, d.version_code, d.build_no) == (tool["version"], tool["version_code"],
                                                       tool["build"])
    assert len(d.unmapped_fields) == tool["fields"]
    assert list(d.structs) == [s["id"] for s in tool["structures"]]
    for s in tool["structures"]:
        assert d.structs[s["id"]] == tuple(c["field"] for c in s["columns"])
        assert len(d.unmapped_structs[s["id"]]) == s["dict_fields"]
        for c in s["columns"]:
            f = d.fields[c["field"]]
            assert (f.id, f.desc, f.type, f.align, f.width, f.visible, f.cache) == (
                c["field"], c["desc"], c["type"], c["align"], c["width"], bool(c["visible"]),
                bool(c["cache"]))
            # The names of the field and of its type as the file gives them (none for an alias).
            assert (f.name, f.type_name) == (c.get("name"), c.get("type_name"))


def test_mapped_and_unmapped_views_differ_where_the_mapping_speaks(mapped_dict):
    assert mapped_dict.fields[207].desc == "现价" and mapped_dict.unmapped_fields[207].desc != "现价"
    assert 2070 in mapped_dict.fields and 2070 not in mapped_dict.unmapped_fields  # an alias
    assert mapped_dict.structs[13][:5] == (202, 201, 400, 401, 403)
    assert mapped_dict.unmapped_structs[11][:3] == (300, 200, 201)
    with pytest.raises(TypeError):
        mapped_dict.fields[1] = None  # read-only
    unapplied = vivozuzar.Dictionary.from_xml(DICT_XML)
    unapplied.load_mapper(MAPPER_XML, enable=False)
    assert unapplied.structs == unapplied.unmapped_structs


def test_image_is_the_tools_export_and_comes_back_whole(tmp_path):
    out = tmp_path / "dict.img"
    qdtool("dict", "export", DICT_XML, "--mapper", MAPPER_XML, "-o", out)
    d = vivozuzar.Dictionary.from_xml(DICT_XML)
    d.load_mapper(MAPPER_XML)
    image = d.to_image()
    assert image == out.read_bytes()
    back = vivozuzar.Dictionary.from_image(image)
    assert back.to_image() == image
    assert (back.version, back.build_no) == (d.version, d.build_no)
    assert dict(back.fields) == dict(d.fields) and dict(back.structs) == dict(d.structs)


def test_records_are_the_35_bytes_of_the_image(small_dict):
    f = small_dict.fields[10]
    assert len(f.record) == 35 and f.record[:2] == (10).to_bytes(2, "little")
    assert f.record[6:6 + 8] == "证券代码".encode("gbk") and f.record[6 + 8] == 0
    assert small_dict.to_image()[2:2 + 35] == f.record
    assert f == vivozuzar.Dictionary.from_image(small_dict.to_image()).fields[10]


def test_a_dictionary_from_a_path_equals_one_from_bytes(small_xml_path):
    by_path = vivozuzar.Dictionary.from_xml(str(small_xml_path))
    assert by_path.to_image() == vivozuzar.Dictionary.from_xml(small_xml_path.read_bytes()).to_image()
    assert (by_path.version, by_path.version_code, by_path.build_no) == ("1.02", 0x0102, 7)
    assert vivozuzar.Dictionary(3, 4).to_image()[-12:-8] == b"\x03\x00\x04\x00"


@pytest.mark.parametrize("write", ["short", "failing"])
def test_a_dictionary_from_bytes_survives_short_and_failed_writes(monkeypatch, write):
    # The bytes go through a temporary file: a write that takes less than it is given is
    # continued, and one that fails leaves no descriptor open and no file behind.
    real = os.write
    made = []
    real_mkstemp = tempfile.mkstemp

    def mkstemp(*args, **kwargs):
        made.append(real_mkstemp(*args, **kwargs))
        return made[-1]

    def short(fd, data):
        return real(fd, bytes(data)[:7])

    def failing(fd, data):
        raise OSError(28, "No space left on device")

    monkeypatch.setattr(tempfile, "mkstemp", mkstemp)
    monkeypatch.setattr(os, "write", short if write == "short" else failing)
    if write == "short":
        d = vivozuzar.Dictionary.from_xml(SMALL_XML)
        monkeypatch.undo()
        assert d.to_image() == vivozuzar.Dictionary.from_xml(SMALL_XML).to_image()
    else:
        with pytest.raises(OSError, match="No space"):
            vivozuzar.Dictionary.from_xml(SMALL_XML)
    fd, path = made[0]
    assert not os.path.exists(path)
    with pytest.raises(OSError):
        os.fstat(fd)
