"""Type stubs of the package vivozuzar (dictionaries, common messages, the session cache and
cookies of VIVozuZar). Texts of the data are GBK in the bytes and str in Python.

Decoded values go by the type the dictionary file names for the field (Field.value_type): int
for int, long, short and int64; float for float and double; str for every other type, for a
dictionary from an image (which names no types) and with typed=False; bytes with raw=True. An
empty value of a number field is None (NaN in a float array or column, <NA> in an Int64 column);
a number field's text that is no number is refused with MessageError."""
import os
from collections.abc import Iterable, Iterator, Mapping
from types import MappingProxyType
from typing import Any, Literal, NamedTuple, Optional, Sequence, Tuple, Union, overload

import numpy
import numpy.typing

__version__: str
# True when the library was built with the development key of its source tree (tests only).
DEVELOPMENT_KEY: bool

_Buffer = Union[bytes, bytearray, memoryview]
_Value = Union[str, bytes, bytearray, memoryview, int, None]
_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
# A decoded value: str, int or float by the field's type, None for an empty number, bytes with raw.
_Cell = Union[str, int, float, bytes, None]
_CellType = Union[type[str], type[int], type[float], type[bytes]]
_ValueType = Union[type[int], type[float], type[str]]


class Error(Exception):
    """A refusal of the library or of this module: the library's error code (or None) and the
    text of the refusal."""
    code: Optional[int]
    message: str
    def __init__(self, message: str, code: Optional[int] = ...) -> None: ...


class DictionaryError(Error):
    """A dictionary file, image or field-mapper file that the library refused."""


class MessageError(Error):
    """A message the library refused to write (code: fatal 1 to 7, common 600 and 601) or cannot
    read. For a text that decode refuses, place is the (line, column, offset) of its first fault;
    else None."""
    place: Optional[Tuple[int, int, int]]


class Field:
    """One field record (a copy of its 35 bytes)."""
    @property
    def id(self) -> int: ...
    @property
    def type(self) -> int: ...
    @property
    def align(self) -> int: ...
    @property
    def width(self) -> int: ...
    @property
    def desc(self) -> str: ...
    @property
    def visible(self) -> bool: ...
    @property
    def cache(self) -> bool: ...
    @property
    def record(self) -> bytes: ...
    @property
    def name(self) -> Optional[str]:
        """The field's name in the dictionary file; None for an image or a field a mapping adds."""
    @property
    def type_name(self) -> Optional[str]:
        """The dictionary file's name of the type code; None for an image or an unlisted code."""
    @property
    def value_type(self) -> _ValueType:
        """What decode gives for the field's values: int, float or str."""
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...


class Dictionary:
    """A data dictionary with its version, build number and field mapping."""
    def __init__(self, version: Union[int, str] = 0, build_no: int = 0) -> None:
        """An empty dictionary with that version (780, or its text "3.12") and build number."""
    @staticmethod
    def from_xml(source: Union[_Path, bytes, bytearray]) -> Dictionary:
        """A dictionary read from a dictionary file (a path or the file's bytes). Raises OSError,
        or DictionaryError with the line and reason that `qdtool dict check` gives."""
    @staticmethod
    def from_image(image: _Buffer) -> Dictionary:
        """A dictionary read from a full image, its mapping included. Raises DictionaryError."""
    def to_image(self) -> bytes:
        """The full image: tables, version, build number and the mapper block."""
    def load_mapper(self, path: _Path, enable: bool = True) -> None:
        """Replaces the mapping by a field-mapper file's; refused while a Message uses the
        dictionary. Raises OSError, DictionaryError or Error."""
    @property
    def version(self) -> str:
        """The version as its file and qdtool write it: "3.12"."""
    @property
    def version_code(self) -> int:
        """The version as stored: major * 256 + minor, 780 for "3.12"."""
    @property
    def build_no(self) -> int: ...
    @property
    def fields(self) -> MappingProxyType[int, Field]:
        """Field number to Field, through the mapping (aliases included)."""
    @property
    def structs(self) -> MappingProxyType[int, tuple[int, ...]]:
        """Structure number to its field numbers in display order."""
    @property
    def unmapped_fields(self) -> MappingProxyType[int, Field]:
        """Field number to Field: the dictionary's own records."""
    @property
    def unmapped_structs(self) -> MappingProxyType[int, tuple[int, ...]]:
        """Structure number to its field numbers in the dictionary's column order (the order of
        the values in a line)."""


class Cache(Mapping[int, bytes]):
    """The cache of one client session: field number to the bytes of its value. Entries are
    replaced, never removed."""
    def __init__(self, content: Mapping[int, _Value] = ...) -> None: ...
    def __getitem__(self, field: int) -> bytes: ...
    def __setitem__(self, field: int, value: _Value) -> None: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[int]: ...
    def copy(self) -> Cache:
        """A cache with copies of every entry."""


class Cookies(Mapping[int, str]):
    """The cookie text of one answer ("F=V&F=V", at most 2047 characters); a field is set once."""
    def __init__(self, content: Mapping[int, _Value] = ...) -> None: ...
    def __getitem__(self, field: int) -> str: ...
    def __setitem__(self, field: int, value: _Value) -> None: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[int]: ...
    @property
    def text(self) -> str: ...
    def __bytes__(self) -> bytes: ...


class Message:
    """A common message being written: an answer (rows, then set_return) or a request (items
    by field number, then add_line or fill_cache_and_add_line). bytes(message) is the text."""
    @staticmethod
    def answer(dictionary: Dictionary, struct_id: int, *, capacity: int = 1 << 20,
               coded: Iterable[int] = (), base64: Iterable[int] = (),
               encipher: Iterable[int] = (), digits: Iterable[int] = ()) -> Message:
        """An answer of structure struct_id in a buffer of capacity bytes; coded fields are
        enciphered and Base64-coded, encipher/base64 one form alone, digits digit-coded."""
    @staticmethod
    def request(dictionary: Dictionary, struct_id: int, *, capacity: int = 1 << 16,
                coded: Iterable[int] = (), base64: Iterable[int] = (),
                encipher: Iterable[int] = (), digits: Iterable[int] = ()) -> Message:
        """A request of structure struct_id in a buffer of capacity bytes."""
    def add_row(self, values: Union[Sequence[_Value], Mapping[int, _Value]]) -> None:
        """Appends a row: one value per column in the dictionary's column order, or a mapping
        of field number to value. Raises MessageError with the library's code."""
    def __setitem__(self, field: int, value: _Value) -> None:
        """Sets a request's item by field number. MessageError 600 for a field not listed."""
    def add_line(self) -> None:
        """Closes the line."""
    def fill_cache_and_add_line(self, cache: Cache) -> bool:
        """Sets the request's cache fields from the cache (uncoded) and closes the line; False
        when a cache field had no cached value."""
    def set_return(self, code: int, text: _Value = None, total: Optional[int] = None,
                   cookies: Union[Cookies, Mapping[int, _Value], None] = None,
                   next_page: _Value = None) -> None:
        """Puts the return header in front of the rows. MessageError when the answer became an
        error header instead."""
    def __bytes__(self) -> bytes: ...
    @property
    def struct_id(self) -> int: ...
    @property
    def kind(self) -> str: ...
    @property
    def rows(self) -> int: ...
    @property
    def capacity(self) -> int: ...
    @property
    def fatal_error(self) -> int: ...
    @property
    def common_error(self) -> int: ...


class ReturnHeader(NamedTuple):
    """The return header of an answer."""
    code: int
    message: Union[str, bytes]
    total: int
    cookies: Union[str, bytes]
    next_page: Union[str, bytes, None]


class Decoded(NamedTuple):
    """A decoded message, its rows as dicts by field number."""
    structure: int
    kind: str
    header: Optional[ReturnHeader]
    columns: list[int]
    # The type of each column's values: int, float, str, or bytes with raw.
    types: dict[int, _CellType]
    rows: list[dict[int, _Cell]]


class DecodedColumns(NamedTuple):
    """A decoded message by column: rows is a dict of lists by field number."""
    structure: int
    kind: str
    header: Optional[ReturnHeader]
    columns: list[int]
    types: dict[int, _CellType]
    rows: dict[int, list[_Cell]]
    def arrays(self) -> dict[int, Union[numpy.typing.NDArray[Any], list[_Cell]]]:
        """NumPy arrays for the number fields (int64, masked where empty; float64, NaN where
        empty), lists for the texts. Raises ImportError without NumPy."""
    # A pandas.DataFrame: int fields Int64, float fields float64, texts object.
    def frame(self) -> Any:
        """The rows as a pandas DataFrame with typed columns. Raises ImportError without pandas."""


@overload
def decode(dictionary: Dictionary, struct_id: int, data: _Buffer, coded: Iterable[int] = (),
           mapped: bool = True, *, as_columns: Literal[False] = False,
           base64: Iterable[int] = (), encipher: Iterable[int] = (), digits: Iterable[int] = (),
           cache: Optional[Cache] = None, raw: bool = False, request: Optional[bool] = None,
           typed: bool = True) -> Decoded: ...
@overload
def decode(dictionary: Dictionary, struct_id: int, data: _Buffer, coded: Iterable[int] = (),
           mapped: bool = True, *, as_columns: Literal[True], base64: Iterable[int] = (),
           encipher: Iterable[int] = (), digits: Iterable[int] = (),
           cache: Optional[Cache] = None, raw: bool = False, request: Optional[bool] = None,
           typed: bool = True) -> DecodedColumns: ...
@overload
def decode(dictionary: Dictionary, struct_id: int, data: _Buffer, coded: Iterable[int] = (),
           mapped: bool = True, *, as_columns: bool, base64: Iterable[int] = (),
           encipher: Iterable[int] = (), digits: Iterable[int] = (),
           cache: Optional[Cache] = None, raw: bool = False, request: Optional[bool] = None,
           typed: bool = True) -> Union[Decoded, DecodedColumns]:
    """Decodes a received answer (odd struct_id) or request, reading nothing past data's length;
    values by the fields' types (see the module's docstring). Raises MessageError for a text
    that is not a whole message of the structure (the library's shape check, in the words
    qdtool msg decode shows; its place is the (line, column, offset) of the first fault), for
    what the library cannot read and for a number field's text that is no number."""


# A pandas.DataFrame (pandas ships no type information): decode by column, then frame().
def decode_frame(dictionary: Dictionary, struct_id: int, data: _Buffer,
                 coded: Iterable[int] = (), mapped: bool = True, *,
                 base64: Iterable[int] = (), encipher: Iterable[int] = (),
                 digits: Iterable[int] = (), cache: Optional[Cache] = None, raw: bool = False,
                 request: Optional[bool] = None, typed: bool = True) -> Any:
    """decode(..., as_columns=True).frame(): a pandas DataFrame with typed columns. Raises
    ImportError without pandas."""
