"""Shared fixtures of the module's tests: the shipped examples, the tool they are held to, and
small dictionaries written for a case.

The suite runs against the build tree (PYTHONPATH names the folder of the built module; ctest
sets it, with VZ_QDTOOL, VZ_SOURCE, VZ_DEV_KEY and VZ_TMP)."""
import json
import os
import pathlib
import subprocess

import pytest

import vivozuzar

SOURCE = pathlib.Path(os.environ.get("VZ_SOURCE", pathlib.Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE / "examples"
QDTOOL = os.environ.get("VZ_QDTOOL", str(SOURCE / "build/linux/tools/qdtool/qdtool"))
# The shipped request was enciphered under the development key.
DEV_KEY = os.environ.get("VZ_DEV_KEY", "ON") == "ON"

DICT_XML = EXAMPLES / "quote-dict.xml"
MAPPER_XML = EXAMPLES / "quote-mapper.xml"
ANSWER_MSG = EXAMPLES / "order-query-answer.msg"
ANSWER_CSV = EXAMPLES / "order-query-answer.csv"
REQUEST_MSG = EXAMPLES / "order-query-request.msg"

needs_dev_key = pytest.mark.skipif(not DEV_KEY, reason="the capture is enciphered under the development key")


def qdtool(*args, stdin=None):
    """Runs the tool; its standard output as bytes. A failure fails the test."""
    done = subprocess.run([QDTOOL, *map(str, args)], input=stdin, capture_output=True, check=False)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    return done.stdout


def qdtool_json(*args):
    return json.loads(qdtool(*args).decode("utf-8"))


def tool_type_names(mapper=None, dictionary=DICT_XML):
    """Field number to the type name `qdtool dict show` gives it (None where it gives none)."""
    args = ["dict", "show", dictionary, "--json"] + (["--mapper", mapper] if mapper else [])
    return {c["field"]: c.get("type_name")
            for s in qdtool_json(*args)["structures"] for c in s["columns"]}


@pytest.fixture
def quote_dict():
    """The shipped dictionary without a mapping."""
    return vivozuzar.Dictionary.from_xml(DICT_XML)


@pytest.fixture
def mapped_dict():
    """The shipped dictionary with the shipped field-mapper file applied."""
    d = vivozuzar.Dictionary.from_xml(DICT_XML)
    d.load_mapper(MAPPER_XML)
    return d


# A dictionary of one request/answer pair (4 and 5) with a GBK description, written for a case:
# fields 10 to 13, field 11 a cache field.
SMALL_XML = """<?xml version="1.0" encoding="gb2312"?>
<root>
  <version>1.02</version>
  <buildno>7</buildno>
  <types><type id="1" name="string"/><type id="2" name="int"/></types>
  <aligns><align id="1" name="left"/></aligns>
  <fields>
    <field id="10" name="code" desc="证券代码" type="string" align="left" width="8" visible="1" cache="0"/>
    <field id="11" name="session" desc="会话号" type="string" align="left" width="32" visible="0" cache="1"/>
    <field id="12" name="qty" desc="数量" type="int" align="left" width="6" visible="1" cache="0"/>
    <field id="13" name="note" desc="备注" type="string" align="left" width="64" visible="1" cache="0"/>
  </fields>
  <sessions>
    <session name="测试">
      <request id="4"><session/><code/></request>
      <response id="5"><code/><qty/><note/><session/></response>
    </session>
  </sessions>
</root>
""".encode("gbk")


@pytest.fixture
def small_dict():
    return vivozuzar.Dictionary.from_xml(SMALL_XML)


@pytest.fixture
def small_xml_path(tmp_path):
    path = tmp_path / "small.xml"
    path.write_bytes(SMALL_XML)
    return path
