"""Dictionaries, common messages, the session cache and cookies of VIVozuZar, from Python.

A thin layer over the C++ library: every byte is written and read by the library itself. Texts
of the data (descriptions, messages, values) are GBK in the bytes and str here; decoded values
are numbers where the dictionary file's type names a number.

    d = vivozuzar.Dictionary.from_xml('quote-dict.xml')
    answer = vivozuzar.decode(d, 11, open('answer.msg', 'rb').read())
    answer.header.code, answer.rows[0][201]
"""
from ._vivozuzar import (DEVELOPMENT_KEY, Cache, Cookies, Dictionary, DictionaryError, Error,
                         Field, Message, MessageError, __version__, decode)
from ._results import Decoded, DecodedColumns, ReturnHeader, decode_frame

__all__ = ["DEVELOPMENT_KEY", "Cache", "Cookies", "Decoded", "DecodedColumns", "Dictionary",
           "DictionaryError", "Error", "Field", "Message", "MessageError", "ReturnHeader",
           "__version__", "decode", "decode_frame"]

# The classes are the package's: repr, help and pickle name them vivozuzar.X wherever they live.
for _cls in (Cache, Cookies, Dictionary, Field, Message):
    _cls.__module__ = __name__
decode.__module__ = __name__
del _cls
