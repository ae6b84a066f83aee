#!/usr/bin/env python3
"""Decodes the shipped answer with the shipped dictionary and field-mapper file and prints it as
a table, headed by the field descriptions, in the mapper's column order.

    PYTHONPATH=build/linux/python /usr/bin/python3 examples/decode_capture.py

Any other capture: decode_capture.py DICT MAPPER STRUCT CAPTURE.
"""
import pathlib
import sys

import vivozuzar

here = pathlib.Path(__file__).resolve().parent
dict_path, mapper_path, struct_id, capture = (
    sys.argv[1:5] if len(sys.argv) == 5 else
    (here / "quote-dict.xml", here / "quote-mapper.xml", 11, here / "order-query-answer.msg"))

dictionary = vivozuzar.Dictionary.from_xml(dict_path)
dictionary.load_mapper(mapper_path)
answer = vivozuzar.decode(dictionary, int(struct_id), pathlib.Path(capture).read_bytes())

h = answer.header
print(f"return {h.code}  message {h.message}  total {h.total}  rows {len(answer.rows)}")
print(f"cookies {h.cookies}  next page {h.next_page}")
print()


def width(text):
    return len(text.encode("gbk"))  # a Chinese character takes two columns, as two GBK bytes


table = [[dictionary.fields[f].desc for f in answer.columns]]
table += [[row[f] for f in answer.columns] for row in answer.rows]
widths = [max(width(row[i]) for row in table) for i in range(len(answer.columns))]
for row in table:
    print("  ".join(cell + " " * (w - width(cell)) for cell, w in zip(row, widths)).rstrip())
