"""A large answer, written and decoded through the module: every row comes back, past the 16-bit
line numbers. How fast is the benchmark's business (bench/python_decode.py, docs/performance.md)."""
import vivozuzar
from conftest import DICT_XML

ROWS = 100_000


def test_a_100000_row_answer_decodes_whole():
    d = vivozuzar.Dictionary.from_xml(DICT_XML)
    order = d.unmapped_structs[11]
    answer = vivozuzar.Message.answer(d, 11, capacity=16 << 20)
    for i in range(ROWS):
        answer.add_row([f"2024{i:09d}", i % 2, f"{600000 + i % 1000:06d}", "浦发银行", "BS"[i % 2],
                        "10.52", 100 * (i % 50), 0, 8, 93015 + i % 60])
    answer.set_return(0, "查询成功")
    data = bytes(answer)

    got = vivozuzar.decode(d, 11, data)
    columns = vivozuzar.decode(d, 11, data, as_columns=True)

    assert got.header.total == ROWS and len(got.rows) == ROWS
    assert got.columns == list(order)
    # Values by the fields' types: market and status are char fields, price a float, the
    # quantities and the time numbers.
    assert got.rows[0] == dict(zip(order, ["2024000000000", "0", "600000", "浦发银行", "B", 10.52,
                                           0, 0, "8", 93015]))
    last = ROWS - 1
    assert got.rows[last][300] == f"2024{last:09d}" and got.rows[last][306] == 93015 + last % 60
    assert columns.rows[202] == ["浦发银行"] * ROWS
    assert columns.rows[300][last] == got.rows[last][300]
