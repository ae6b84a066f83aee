#!/usr/bin/env python3
"""Decodes the shipped answer with the shipped dictionary and field-mapper file and prints it as
a table, headed by the field descriptions, in the mapper's column order.

    PYTHONPATH=build/linux/python /usr/bin/python3 examples/decode_capture.py

Any other capture: decode_capture.py DICT MAPPER STRUCT CAPTURE.
"""
import pathlib
import sys
from typing import Union

import vivozuzar

here = pathlib.Path(__file__).resolve().parent
dict_path, mapper_path, struct_id, capture = (
    sys.argv[1:5] if len(sys.argv) == 5 else
    (str(here / "quote-dict.xml"), str(here / "quote-mapper.xml"), "11",
     str(here / "order-query-answer.msg")))

dictionary = vivozuzar.Dictionary.from_xml(dict_path)
dictionary.load_mapper(mapper_path)
answer = vivozuzar.decode(dictionary, int(struct_id), pathlib.Path(capture).read_bytes())

h = answer.header
assert h is not None, "a request has no return header"
print(f"return {h.code}  message {h.message!s}  total {h.total}  rows {len(answer.rows)}")
print(f"cookies {h.cookies!s}  next page {h.next_page!s}")
print()


def shown(value: Union[str, int, float, bytes, None]) -> str:
    """A value as the table shows it: numbers as Python writes them, an empty number blank."""
    return "" if value is None else str(value)


def width(text: str) -> int:
    return len(text.encode("gbk"))  # a Chinese character takes two columns, as two GBK bytes


table = [[dictionary.fields[f].desc for f in answer.columns]]
table += [[shown(row[f]) for f in answer.columns] for row in answer.rows]
widths = [max(width(row[i]) for row in table) for i in range(len(answer.columns))]
for row in table:
    print("  ".join(cell + " " * (w - width(cell)) for cell, w in zip(row, widths)).rstrip())
