#!/usr/bin/env python3
"""Rows per second that vivozuzar.decode gives from Python, on the answer that the C++ benchmark
message/answer_10000x20/read reads: fields 1000-1019, 10,000 rows of codes, GBK names, numbers
and prices (bench/MessageBench.cpp), and on ten times as many rows; and on the captures of
structure 11 of the shipped dictionary that bench/ToolBench.cpp decodes with qdtool (10,000 and
300,000 rows, typed values). One run, best of five; the C++ figure comes from vz_bench in the
same run:

    cmake --preset bench && cmake --build --preset bench --target vz_bench vivozuzar
    taskset -c 5 build/bench/bench/vz_bench --benchmark_filter='answer_10000x20/read'
    PYTHONPATH=build/bench/python taskset -c 5 /usr/bin/python3 bench/python_decode.py
"""
import pathlib
import time

import vivozuzar

FIRST, COLUMNS = 1000, 20
NAME = b"ABC\xB9\xF3\xD6\xDD"  # "ABC" and two Chinese characters in GBK


def dictionary():
    fields = "".join(f'<field id="{FIRST + i}" name="f{i}" desc="" type="s" align="l" width="16" '
                     f'visible="1" cache="0"/>' for i in range(COLUMNS))
    names = "".join(f"<f{i}/>" for i in range(COLUMNS))
    return vivozuzar.Dictionary.from_xml(
        f'<?xml version="1.0"?><root><version>1.0</version><buildno>1</buildno>'
        f'<types><type id="1" name="s"/></types><aligns><align id="1" name="l"/></aligns>'
        f'<fields>{fields}</fields><sessions><session name="b"><request id="4">{names}</request>'
        f'<response id="5">{names}</response></session></sessions></root>'.encode())


def answer(d, rows):
    m = vivozuzar.Message.answer(d, 5, capacity=rows * COLUMNS * 12 + 4096)
    for r in range(rows):
        code, price = f"{600000 + r % 1000:06d}", f"{10 + r % 90}.{r % 100:02d}"
        m.add_row([(code, NAME, r * 100 + c, c, price)[c % 5] for c in range(COLUMNS)])
    m.set_return(0, "OK", rows, {FIRST + 1: "S123456"}, "2")
    return bytes(m)


def order_answer(d, rows):
    """Structure 11 of the shipped dictionary (10 columns, GBK names), the captures of
    bench/ToolBench.cpp: typed values (int, float, str)."""
    m = vivozuzar.Message.answer(d, 11, capacity=rows * 128 + (1 << 20))
    for i in range(rows):
        m.add_row([f"2024{i:09d}", i % 2, f"{600000 + i % 1000:06d}", "浦发银行", "BS"[i % 2],
                   "10.52", 100 * (i % 50), 0, 8, 93015 + i % 60])
    m.set_return(0, "查询成功", rows)
    return bytes(m)


def main():
    d = dictionary()
    for rows in (10_000, 100_000):
        data = answer(d, rows)
        for as_columns in (False, True):
            best = min(timed(d, 5, data, as_columns) for _ in range(5))
            print(f"python/decode_{rows}x{COLUMNS}{'/as_columns' if as_columns else ''}: "
                  f"{best * 1e3:.2f} ms, {rows / best:,.0f} rows/s, "
                  f"{best * 1e9 / (rows * COLUMNS):.1f} ns per item")
    shipped = pathlib.Path(__file__).resolve().parents[1] / "examples"
    orders = vivozuzar.Dictionary.from_xml(shipped / "quote-dict.xml")
    orders.load_mapper(shipped / "quote-mapper.xml")
    for rows in (10_000, 300_000):
        data = order_answer(orders, rows)
        for as_columns in (False, True):
            best = min(timed(orders, 11, data, as_columns) for _ in range(5))
            print(f"python/decode_struct11_{rows}{'/as_columns' if as_columns else ''}: "
                  f"{best * 1e3:.2f} ms, {best * 1e6 / rows:.3f} us per row")


def timed(d, struct_id, data, as_columns):
    start = time.perf_counter()
    vivozuzar.decode(d, struct_id, data, as_columns=as_columns)
    return time.perf_counter() - start


if __name__ == "__main__":
    main()
