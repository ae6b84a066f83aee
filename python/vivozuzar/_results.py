"""The results of vivozuzar.decode, and their forms as NumPy arrays and a pandas DataFrame.

NumPy and pandas are optional: they are imported only by the calls that give their objects."""
from collections import namedtuple

ReturnHeader = namedtuple("ReturnHeader", "code message total cookies next_page",
                          module="vivozuzar")
ReturnHeader.__doc__ = """The return header of an answer: return number, message (str), total
(the records of the whole answer as the server counts them), cookie text (str) and the next-page
identifier (str, without its "P" marker; None when the answer has no next page)."""

_FIELDS = "structure kind header columns types rows"


class Decoded(namedtuple("Decoded", _FIELDS, module="vivozuzar")):
    """A decoded message: the structure number, "answer" or "request", the ReturnHeader (None for
    a request), the field numbers of the columns in the order read, the type of each column's
    values (int, float, str, or bytes with raw) and the rows: a list of dicts by field number.
    """
    __module__ = "vivozuzar"
    __slots__ = ()


class DecodedColumns(namedtuple("DecodedColumns", _FIELDS, module="vivozuzar")):
    """A message decoded by column (decode(..., as_columns=True)): as Decoded, but rows is a dict
    of lists by field number, one list per column in the order read."""
    __module__ = "vivozuzar"
    __slots__ = ()

    def arrays(self):
        """The columns with NumPy arrays for the number fields: int64 for int fields (a masked
        array where values are empty), float64 for float fields (NaN where empty); text
        columns stay lists. Raises ImportError without NumPy, OverflowError for an int beyond
        64 bits."""
        import numpy

        out = {}
        for field in self.columns:
            values, kind = self.rows[field], self.types[field]
            if kind is float:
                out[field] = numpy.array([numpy.nan if v is None else v for v in values],
                                         dtype=numpy.float64)
            elif kind is int:
                data = numpy.array([0 if v is None else v for v in values], dtype=numpy.int64)
                missing = [v is None for v in values]
                out[field] = numpy.ma.masked_array(data, mask=missing) if any(missing) else data
            else:
                out[field] = values
        return out

    def frame(self):
        """The rows as a pandas DataFrame, a column per field number in the order read: int
        fields as the nullable Int64 (<NA> where empty), float fields as float64 (NaN where
        empty), texts as object columns of str (bytes with raw). Raises ImportError without
        pandas."""
        import pandas

        columns = {}
        for field in self.columns:
            values, kind = self.rows[field], self.types[field]
            if kind is int:
                columns[field] = pandas.array(values, dtype="Int64")
            elif kind is float:
                columns[field] = pandas.array(
                    [float("nan") if v is None else v for v in values], dtype="float64")
            else:
                columns[field] = pandas.array(values, dtype=object)
        return pandas.DataFrame(columns, columns=list(self.columns))


def decode_frame(dictionary, struct_id, data, coded=(), mapped=True, **options):
    """vivozuzar.decode by column, as a pandas DataFrame (DecodedColumns.frame): the rows of an
    answer or the line of a request with typed columns. Takes decode's arguments but as_columns;
    raises ImportError without pandas."""
    from ._vivozuzar import decode

    return decode(dictionary, struct_id, data, coded, mapped, as_columns=True, **options).frame()
