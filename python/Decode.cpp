// vivozuzar.decode: a received answer (its return header and rows) or request, read by the
// library's CQdCommon within the bytes given, into Python values.
#include <algorithm>
#include <cstring>

#include "Binding.h"
#include "codec/Decimal.h"

namespace vzpy {

namespace {

constexpr uint16_t kMaxValue = 65535;

// The result types (ReturnHeader, Decoded, DecodedColumns) are Python classes of the package.
py::object ResultType(const char* name) {
  return py::module_::import("vivozuzar._results").attr(name);
}

// CQdCommon with the digit code's reverse, the library's own, open to the reader; and the offset
// of the current line.
class Reader : public CQdCommon {
 public:
  Reader(CQdDict* d, CQdCache* c) : CQdCommon(d, c) {}
  Reader(const Reader&) = default;

  std::string Undigit(const unsigned char* digits, uint16_t length, uint16_t size) {
    std::string text(reinterpret_cast<const char*>(digits), length);
    std::vector<char> out(size, '\0');
    if (UnconvertString(text.c_str(), out.data(), size) == nullptr) return {};
    return std::string(out.data());
  }
  uint32_t Line() const { return linePos; }
  // The offset after the current line: the next line's start, or the bound length.
  uint32_t LineEnd(uint32_t length) const {
    Reader ahead(*this);
    return ahead.MoveNext() == 1 ? ahead.linePos : length;
  }
};

// Refuses (MessageError) a text that is not a whole message of the structure, by the library's
// own check and in its words, the ones qdtool msg decode shows.
void RequireShape(const Dictionary& d, uint16_t structID, bool isRequest, const char* text,
                  uint32_t length) {
  const vz::MessageShape shape =
      vz::CheckMessageShape(text, length, *d.GetStructInfoNoMapping(structID),
                            isRequest ? vz::MessageKind::kRequest : vz::MessageKind::kAnswer);
  if (shape.fault == vz::ShapeFault::kNone) return;
  std::string refusal(vz::DescribeMessageShape(shape, text, length, nullptr, 0) + 1, '\0');
  vz::DescribeMessageShape(shape, text, length, &refusal[0], static_cast<uint32_t>(refusal.size()));
  refusal.pop_back();
  Raise("MessageError", refusal);
}

// A text of the return header, read into size bytes (its terminator included), which the shape
// check has seen to hold it.
std::string HeaderText(Reader& r, int column, uint16_t size) {
  std::vector<char> out(size, '\0');
  char* got = nullptr;
  if (column == 1) got = r.GetErrmsg(out.data(), size);
  if (column == 3) got = r.GetCookies(out.data(), size);
  if (column == 4) got = r.GetNextPageId(out.data(), size);
  if (got == nullptr)
    Raise("MessageError",
          "malformed message: header item " + std::to_string(column) + " cannot be read");
  return std::string(out.data());
}

// where names the value for the refusal; it is only called then.
template <typename Where>
py::object Text(const char* bytes, size_t length, bool raw, Where where) {
  if (raw) return py::bytes(bytes, length);
  try {
    return FromGbk(bytes, length);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_UnicodeDecodeError)) throw;
    Raise("MessageError", where() + ": the value is no GBK text (raw=True gives the bytes)");
  }
}

// Whether the text is a decimal number as the library reads one (codec/Decimal.h): blanks, a
// sign, then digits, and nothing after them.
bool IsInteger(const std::string& text) {
  const vz::DecimalReach reach = vz::ReachOfDecimal(text.c_str());
  return reach.digits && reach.length == text.size();
}

// Whether the text is a decimal fraction: the blanks an integer may begin with, a sign, digits
// with at most one point among or beside them, and an exponent; nothing after, no "inf" or "nan".
bool IsReal(const std::string& text) {
  size_t i = 0, digits = 0;
  while (i < text.size() && std::strchr(" \t\n\r\v\f", text[i]) != nullptr && text[i] != '\0') ++i;
  auto run = [&] {
    size_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++n;
    return n;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  digits = run();
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits += run();
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (run() == 0) return false;
  }
  return i == text.size();
}

// A value of a field whose type is a number: None for an empty text, int or float for a number
// as the type says, and MessageError for any other text.
template <typename Where>
py::object Number(const char* bytes, size_t length, ValueKind kind, Where where) {
  if (length == 0) return py::none();
  const std::string text(bytes, length);
  const bool integer = kind == ValueKind::kInteger;
  if (integer ? IsInteger(text) : IsReal(text)) {
    // The text checked above is one Python reads whole, the blanks it may begin with skipped.
    PyObject* v = integer ? PyLong_FromString(text.c_str(), nullptr, 10)
                          : PyFloat_FromString(py::str(text).ptr());
    if (v == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(v);
  }
  std::string shown = py::repr(py::bytes(text)).cast<std::string>();
  Raise("MessageError", where() + ": " + shown + " is no " + (integer ? "whole number" : "number") +
                            ", which the field's type asks for (typed=False gives the text)");
}

// A value as the field's kind has it: text (str, or bytes with raw) or a number.
template <typename Where>
py::object Value(const char* bytes, size_t length, bool raw, ValueKind kind, Where where) {
  if (raw || kind == ValueKind::kText) return Text(bytes, length, raw, where);
  return Number(bytes, length, kind, where);
}

py::object Text(const std::string& bytes, bool raw, const char* where) {
  return Text(bytes.data(), bytes.size(), raw, [where] { return std::string(where); });
}

py::object Header(Reader& r, uint32_t length, bool raw) {
  const uint32_t next = r.GetLineOffset(1);
  const uint32_t line0 = next == 0xFFFFFFFFu ? length : next;
  const uint16_t size = static_cast<uint16_t>(std::min<uint32_t>(line0 + 1, kMaxValue));
  const std::string message = HeaderText(r, 1, size);
  const std::string cookies = HeaderText(r, 3, size);
  const std::string page = HeaderText(r, 4, size);
  py::object nextPage = py::none();
  if (!page.empty()) {  // the field begins with its "P"
    nextPage = Text(page.substr(1), raw, "the next-page identifier");
  }
  return ResultType("ReturnHeader")(r.GetReturnNo(), Text(message, raw, "the header's message"),
                                    r.GetTotalReturn(), Text(cookies, raw, "the header's cookies"),
                                    nextPage);
}

py::object Decode(std::shared_ptr<Dictionary> d, uint16_t structID, py::buffer data,
                  py::object coded, bool mapped, bool asColumns, py::object base64,
                  py::object encipher, py::object digits, Cache* cache, bool raw,
                  py::object request, bool typed) {
  RequireStruct(*d, structID);
  const CodedFields forms = ReadCodedFields(*d, structID, coded, base64, encipher, digits);
  const bool isRequest = request.is_none() ? structID % 2 == 0 : request.cast<bool>();

  const ByteView view(data);
  const uint64_t length64 = view.size();
  if (length64 >= 0xFFFFFFFFull) Raise("MessageError", "a message is shorter than 4 GiB");
  const uint32_t length = static_cast<uint32_t>(length64);
  RequireShape(*d, structID, isRequest, view.data(), length);
  // The library reads a received text in place and never past the bound length; the copy keeps
  // the caller's (immutable) bytes out of reach of its non-const pointer.
  std::vector<char> text(view.data(), view.data() + length);
  text.push_back('\0');

  Reader r(d.get(), cache);
  const long bound = isRequest ? r.CreateStruct(structID, text.data(), length)
                               : r.CreateStructToRead(structID, text.data(), length);
  if (bound != 0)
    Raise("MessageError", "the library cannot bind structure " + std::to_string(structID));
  py::object header = isRequest ? py::object(py::none()) : Header(r, length, raw);

  const std::vector<Column> columns = Columns(*d, structID, mapped);
  const int mapping = mapped ? 1 : 0;
  std::vector<py::int_> keys;
  std::vector<ValueKind> kinds;
  py::list fieldList;
  py::dict types;
  py::module_ builtins = py::module_::import("builtins");
  for (const Column& c : columns) {
    keys.emplace_back(c.field);
    fieldList.append(keys.back());
    const tagFIELDINFO* info =
        mapped ? d->GetMappedFieldInfo(c.field) : d->GetFieldInfoNoMapping(c.field);
    kinds.push_back(typed && !raw && info != nullptr ? KindOfType(d->names, info->byType)
                                                     : ValueKind::kText);
    const char* type = raw                                   ? "bytes"
                       : kinds.back() == ValueKind::kInteger ? "int"
                       : kinds.back() == ValueKind::kReal    ? "float"
                                                             : "str";
    types[keys.back()] = builtins.attr(type);
  }
  if (isRequest) r.MoveToLine(0);

  py::list rows;
  std::vector<py::list> byColumn(asColumns ? columns.size() : 0);
  std::vector<unsigned char> value;
  // The rows are walked line by line up to the end of the text (its first zero byte, or the
  // bound length), not counted first: GetLineCount and MoveToLine number lines in 16 bits, and
  // an answer may hold more than 65,535 rows.
  const bool anyRow = isRequest || r.GetLineOffset(1) != 0xFFFFFFFFu;
  for (size_t line = isRequest ? 0 : 1; anyRow; ++line) {
    if (r.Line() >= length || text[r.Line()] == '\0') break;
    const uint32_t start = r.Line();
    const uint16_t capacity =
        static_cast<uint16_t>(std::min<uint32_t>(r.LineEnd(length) - start + 1, kMaxValue));
    value.assign(capacity, 0);
    py::dict cells;
    for (size_t i = 0; i < columns.size(); ++i) {
      const uint16_t field = columns[i].field;
      auto where = [line, field] {
        return "line " + std::to_string(line) + ", field " + std::to_string(field);
      };
      const bool digit = forms.Digits(field);
      const int enc = forms.Encipher(field) ? 1 : 0, b64 = forms.Base64(field) ? 1 : 0;
      uint16_t got = 0;
      if (r.GetItemBinaryValueWithMapper(columns[i].index, capacity, value.data(), &got, enc, b64,
                                         CQdCommon::kCurrentLine, mapping) != 1)
        Raise("MessageError",
              "malformed message: " + where() + ": the item cannot be read" +
                  (enc || b64 ? " in its coded form (another library key, or not coded)"
                              : " (invalid escape code)"));
      py::object v;
      if (digit) {
        const std::string undone = r.Undigit(value.data(), got, capacity);
        v = Value(undone.data(), undone.size(), raw, kinds[i], where);
      } else {
        v = Value(reinterpret_cast<const char*>(value.data()), got, raw, kinds[i], where);
      }
      if (asColumns)
        byColumn[i].append(v);
      else
        cells[keys[i]] = v;
    }
    if (!asColumns) rows.append(cells);
    if (cache != nullptr && r.ExtractCacheField() != 1)
      Raise("Error",
            "line " + std::to_string(line) + ": the cache did not take the row's cache fields");
    if (isRequest || r.MoveNext() != 1) break;
  }
  py::object result;
  if (asColumns) {
    py::dict table;
    for (size_t i = 0; i < columns.size(); ++i) table[keys[i]] = byColumn[i];
    result = table;
  } else {
    result = rows;
  }
  return ResultType(asColumns ? "DecodedColumns" : "Decoded")(
      structID, isRequest ? "request" : "answer", header, fieldList, types, result);
}

}  // namespace

void DefineDecode(py::module_& m) {
  m.def("decode", &Decode, py::arg("dictionary"), py::arg("struct_id"), py::arg("data"),
        py::arg("coded") = py::tuple(), py::arg("mapped") = true, py::kw_only(),
        py::arg("as_columns") = false, py::arg("base64") = py::tuple(),
        py::arg("encipher") = py::tuple(), py::arg("digits") = py::tuple(),
        py::arg("cache") = static_cast<Cache*>(nullptr), py::arg("raw") = false,
        py::arg("request") = py::none(), py::arg("typed") = true,
        "Decodes a received message of structure struct_id from data (bytes-like), reading "
        "nothing past its length.\n\n"
        "An answer (odd struct_id, unless request says otherwise) gives its ReturnHeader and "
        "one row per line after it; a request its one line. Columns follow the dictionary's "
        "mapping when mapped (the display order, aliases by their own numbers), else the "
        "dictionary's own order. coded lists fields enciphered and Base64-coded; encipher and "
        "base64 one form alone; digits the digit code. Values go by the type the dictionary file "
        "names for the field (Field.value_type): int for int, long, short and int64, float for "
        "float and double, None for an empty value of those, str decoded from GBK for every "
        "other type and for a dictionary from an image; a number field's text that is no "
        "number raises MessageError. typed=False gives every value as str, raw=True as bytes. "
        "With a cache, the header's cookies and every row's cache fields are "
        "stored in it, as a client does. as_columns gives DecodedColumns, a dict of lists by field "
        "number (its arrays() and frame() give NumPy arrays and a pandas DataFrame). Raises "
        "MessageError for a text that is not a whole "
        "message of the structure (the library's shape check, in the words qdtool msg decode "
        "shows) and for what the library cannot read.");
}

}  // namespace vzpy
