// The module itself: its exceptions, the text conversions and the fatal messages that every
// part uses.
#include <VIVozuZar/capi/vivozuzar_c.h>

#include <cstring>

#include "Binding.h"

namespace vzpy {

namespace {

// The exception classes are Python classes, so that they carry `code` and `message` as plain
// attributes and pickle like any exception.
const char* const kExceptions = R"(
class Error(Exception):
    """A refusal of the library or of this module.

    ``code`` is the library's error code where it has one (the fatal codes 1 to 7 of a write,
    600 and 601 of a set by field number), else None; ``message`` is the text of the refusal.
    """

    def __init__(self, message, code=None):
        super().__init__(message, code)
        self.message = message
        self.code = code

    def __str__(self):
        return self.message


class DictionaryError(Error):
    """A dictionary file, image or field-mapper file that the library refused."""


class MessageError(Error):
    """A message that the library refused to write, or that it cannot read. A text that decode
    refuses has ``place``, the (line, column, offset) of its first fault: the line from 0 (0 is
    an answer's return header), the item within it from 0 and the byte offset in the text, as
    qdtool and the C interface's vz_message_check name it; else ``place`` is None."""

    place = None
)";

// The object is allocated once and never deleted, so no Python reference is dropped at process
// exit, when the interpreter may already be gone. If the import throws, the pointer is still null
// and the next call tries again.
py::object& ModuleObject() {
  static py::object* module = nullptr;
  if (module == nullptr) module = new py::object(py::module_::import("vivozuzar._vivozuzar"));
  return *module;
}

}  // namespace

// The cast matters where char is signed: there the byte 0xB0 would compare as negative and pass
// for ASCII. A zero byte counts as ASCII, and an empty run gives true.
bool IsAscii(const char* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  return true;
}

py::str FromGbk(const char* bytes, size_t length) {
  // GBK encodes the bytes below 0x80 as ASCII does, so this path gives the same str as the one
  // below without the gbk codec.
  if (IsAscii(bytes, length)) {
    PyObject* s = PyUnicode_DecodeASCII(bytes, static_cast<Py_ssize_t>(length), "strict");
    if (s == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
  }
  // Bytes that are not valid GBK raise UnicodeDecodeError, which travels on as error_already_set.
  // A successful call returns a new reference, which reinterpret_steal takes over without counting
  // it again.
  PyObject* s = PyUnicode_Decode(bytes, static_cast<Py_ssize_t>(length), "gbk", "strict");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

// Gives the bytes that stand for a Python value: a str encoded as GBK, an int as its decimal
// digits (-5 becomes "-5"), and the contents of a buffer unchanged. The result is a copy,
// independent of the Python object. `what` names the value in the error texts.
std::string ValueBytes(py::handle value, const std::string& what) {
  if (PyUnicode_Check(value.ptr())) {
    PyObject* b = PyUnicode_AsEncodedString(value.ptr(), "gbk", "strict");
    if (b == nullptr) {
      // The codec's own error is still pending and has to go before another exception is thrown in
      // its place.
      PyErr_Clear();
      throw py::value_error(what + ": the text has characters that GBK cannot carry");
    }
    std::string out(PyBytes_AS_STRING(b), static_cast<size_t>(PyBytes_GET_SIZE(b)));
    Py_DECREF(b);
    return out;
  }
  // bool is an int: True is written 1.
  if (PyLong_Check(value.ptr())) {
    // An int subclass may print as something else, as str(True) gives "True"; converting to a
    // plain int first makes the text "1".
    py::object exact = py::reinterpret_steal<py::object>(PyNumber_Long(value.ptr()));
    if (!exact) throw py::error_already_set();
    return py::str(exact).cast<std::string>();
  }
  if (PyObject_CheckBuffer(value.ptr())) {
    const ByteView view(value);
    return std::string(view.data(), view.size());
  }
  throw py::type_error(what + ": a value is str, bytes or int, not " +
                       py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
}

// Returns false for None and leaves *out alone. It takes fewer types than ValueBytes: a bytearray
// or memoryview is refused here. When the zero byte check throws, *out has already been
// overwritten.
bool OptionalText(py::handle value, const std::string& what, std::string* out) {
  if (value.is_none()) return false;
  if (!PyUnicode_Check(value.ptr()) && !PyBytes_Check(value.ptr()) && !PyLong_Check(value.ptr()))
    throw py::type_error(what + ": str, bytes, int or None");
  *out = ValueBytes(value, what);
  if (out->find('\0') != std::string::npos)
    throw py::value_error(what + ": a zero byte would end the text there");
  return true;
}

// Does not return. `kind` must be the name of an exception class in this module, and `text` must
// be UTF-8, because pybind11 decodes it as such; GBK text from the library has to pass through
// FromGbk first.
void Raise(const char* kind, const std::string& text, py::object code) {
  py::object type = ModuleObject().attr(kind);
  py::object error = type(text, code);
  // The error must be pending before error_already_set is constructed, since its constructor
  // fetches it from the interpreter.
  PyErr_SetObject(type.ptr(), error.ptr());
  throw py::error_already_set();
}

// Sets `place` on the instance, where it hides the class attribute None; `code` stays None. Like
// Raise, it ends by throwing.
void RaiseAt(const std::string& text, uint32_t line, uint32_t column, uint64_t offset) {
  py::object type = ModuleObject().attr("MessageError");
  py::object error = type(text, py::none());
  error.attr("place") = py::make_tuple(line, column, offset);
  PyErr_SetObject(type.ptr(), error.ptr());
  throw py::error_already_set();
}

// Returns the text as UTF-8, ready for Raise, or an empty string when the library gives no message
// for the code.
std::string FatalMessage(uint32_t code) {
  char gbk[256];
  size_t length = 0;
  if (vz_error_message(code, gbk, sizeof gbk, &length) != VZ_OK) return {};
  return FromGbk(gbk, length).cast<std::string>();
}

bool CodedFields::Has(const std::vector<uint16_t>& list, uint16_t f) {
  for (uint16_t x : list)
    if (x == f) return true;
  return false;
}

}  // namespace vzpy

// The compiled part of the package vivozuzar, whose __init__.py gives its names.
PYBIND11_MODULE(_vivozuzar, m) {
  namespace py = pybind11;
  m.doc() =
      "Dictionaries, common messages, the session cache and cookies of VIVozuZar, from Python.\n\n"
      "A thin layer over the C++ library: every byte is written and read by the library itself.\n"
      "Texts of the data (descriptions, messages, values) are GBK in the bytes and str here.\n\n"
      "    d = vivozuzar.Dictionary.from_xml('quote-dict.xml')\n"
      "    answer = vivozuzar.decode(d, 11, open('answer.msg', 'rb').read())\n"
      "    answer.header.code, answer.rows[0][201]";
  // Running the source in the module's own dictionary makes the classes module attributes, which
  // is where Raise and RaiseAt look them up by name. It has to come before the lines below that
  // modify them.
  py::exec(vzpy::kExceptions, m.attr("__dict__"));
  // Pickle stores a class as module plus name, and tracebacks print the same pair, so the package
  // must export these three names.
  m.attr("Error").attr("__module__") = "vivozuzar";
  m.attr("DictionaryError").attr("__module__") = "vivozuzar";
  m.attr("MessageError").attr("__module__") = "vivozuzar";
  m.attr("__version__") = VZ_PY_VERSION;
  // Whether the library was built with the development key (tests only), never the key.
  int development = 0;
  vz_library_key_is_development(&development);
  m.attr("DEVELOPMENT_KEY") = development != 0;
  vzpy::DefineDictionary(m);
  vzpy::DefineSession(m);
  vzpy::DefineMessage(m);
  vzpy::DefineDecode(m);
}
