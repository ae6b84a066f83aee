// vivozuzar.decode: a received answer (its return header and rows) or request, read by the
// library's message reader within the bytes given, into Python values.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "Binding.h"
#include "codec/Decimal.h"

namespace vzpy {

namespace {

// The result types (ReturnHeader, Decoded, DecodedColumns) are Python classes of the package.
py::object ResultType(const char* name) {
  return py::module_::import("vivozuzar._results").attr(name);
}

// Refuses (MessageError) what the library's message reader refuses, in its words: the ones
// qdtool msg decode shows.
void RequireShape(const vz::CMessageReader& reader) {
  if (reader.OutOfMemory()) throw std::bad_alloc();
  const vz::MessageShape& shape = reader.Shape();
  if (shape.fault == vz::ShapeFault::kNone) return;
  std::string refusal(reader.Describe(nullptr, 0) + 1, '\0');
  refusal.resize(reader.Describe(&refusal[0], static_cast<uint32_t>(refusal.size())));
  RaiseAt(refusal, shape.line, shape.column, shape.offset);
}

// Refuses an item of the line (at its column of the line) that is no value of the codings of
// flags, or that the line does not hold, in the library's words.
[[noreturn]] void RefuseItem(const vz::LineView& line, uint32_t column, uint16_t field,
                             unsigned flags) {
  std::string words(vz::DescribeItemFault(line.number, field, flags, nullptr, 0) + 1, '\0');
  words.resize(vz::DescribeItemFault(line.number, field, flags, &words[0],
                                     static_cast<uint32_t>(words.size())));
  const uint64_t at =
      column < line.items ? uint64_t(line.Item(column).text - line.text) : line.length;
  RaiseAt(words, line.number, column, line.offset + at);
}

// The value of an item into value (grown to the size it needs); false when it is no value of
// that coding.
bool Decoded(const vz::ItemView& item, unsigned flags, std::vector<unsigned char>& value,
             uint32_t* length) {
  const vz::DecodeResult r = vz::DecodeItem(item, flags, value, length);
  if (r == vz::DecodeResult::kNoMemory) throw std::bad_alloc();
  return r == vz::DecodeResult::kDecoded;
}

// A text of the return header, which the reader has checked: read as the library's header reads
// read it, as a zero-terminated text (cut at a zero byte it may hold).
std::string HeaderText(const vz::LineView& line, uint32_t column,
                       std::vector<unsigned char>& value) {
  uint32_t n = 0;
  if (!Decoded(line.Item(column), vz::kItemPlain, value, &n))
    Raise("MessageError",
          "malformed message: header item " + std::to_string(column) + " cannot be read");
  std::string text(reinterpret_cast<const char*>(value.data()), n);
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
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
// The float of a text IsReal took, as float() reads it: its blanks skipped, then the number
// (beyond the range of a double it is an infinity, as float() gives it).
PyObject* RealFrom(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::strchr(" \t\n\r\v\f", text[i]) != nullptr) ++i;
  char* end = nullptr;
  const double v = PyOS_string_to_double(text.c_str() + i, &end, nullptr);
  if (v == -1.0 && PyErr_Occurred()) return nullptr;
  if (end != text.c_str() + text.size()) return PyFloat_FromString(py::str(text).ptr());
  return PyFloat_FromDouble(v);
}

// A whole number of one to 18 digits after an optional sign, and nothing else, into *value: the
// common text of a number field, read here as Python reads it.
bool ShortInteger(const char* bytes, size_t length, long long* value) {
  const size_t sign = length > 0 && (bytes[0] == '-' || bytes[0] == '+') ? 1 : 0;
  if (length == sign || length - sign > 18) return false;
  long long v = 0;
  for (size_t i = sign; i < length; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return false;
    v = v * 10 + (bytes[i] - '0');
  }
  *value = bytes[0] == '-' ? -v : v;
  return true;
}

template <typename Where>
py::object Number(const char* bytes, size_t length, ValueKind kind, Where where) {
  if (length == 0) return py::none();
  long long whole = 0;
  if (kind == ValueKind::kInteger && ShortInteger(bytes, length, &whole)) {
    PyObject* v = PyLong_FromLongLong(whole);
    if (v == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(v);
  }
  const std::string text(bytes, length);
  const bool integer = kind == ValueKind::kInteger;
  if (integer ? IsInteger(text) : IsReal(text)) {
    // The text checked above is one Python reads whole, the blanks it may begin with skipped.
    PyObject* v = integer ? PyLong_FromString(text.c_str(), nullptr, 10) : RealFrom(text);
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

py::object Header(const vz::LineView& line, bool raw, std::vector<unsigned char>& value) {
  const std::string message = HeaderText(line, 1, value);
  const std::string cookies = HeaderText(line, 3, value);
  const std::string page = HeaderText(line, 4, value);
  py::object nextPage = py::none();
  if (!page.empty()) {  // the field begins with its "P"
    nextPage = Text(page.substr(1), raw, "the next-page identifier");
  }
  return ResultType("ReturnHeader")(
      vz::HeaderNumber(line.Item(0)), Text(message, raw, "the header's message"),
      vz::HeaderNumber(line.Item(2)), Text(cookies, raw, "the header's cookies"), nextPage);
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
  // Read line by line through the library's message reader, within the bytes given. A refusal
  // names the text's first fault of shape, wherever it stands, before a value that cannot be
  // read: the values made are dropped then. With a cache, which the reading changes, the whole
  // text is checked first.
  const tagQDSTRUCT_INFO& structure = *d->GetStructInfoNoMapping(structID);
  const vz::MessageKind kind = isRequest ? vz::MessageKind::kRequest : vz::MessageKind::kAnswer;
  if (cache != nullptr) {
    vz::CMessageReader check(structure, kind);
    check.Feed(view.data(), length);
    check.Finish();
    while (check.Skip()) {
    }
    RequireShape(check);
  }
  vz::CMessageReader reader(structure, kind);
  reader.Feed(view.data(), length);
  reader.Finish();
  vz::LineView line;
  std::vector<unsigned char> value(256);
  py::object header = py::none();
  if (!isRequest && reader.Next(&line)) header = Header(line, raw, value);
  // A cache takes the header's cookies and each row's cache fields as a client's message does.
  std::vector<char> text;
  std::unique_ptr<CQdCommon> client;
  if (cache != nullptr) {
    text.assign(view.data(), view.data() + length);
    text.push_back('\0');
    client.reset(new CQdCommon(d.get(), cache));
    if (client->CreateStructToRead(structID, text.data(), length) != 0)
      Raise("MessageError", "the library cannot bind structure " + std::to_string(structID));
    if (isRequest) client->MoveToLine(0);
  }

  const std::vector<Column> columns = Columns(*d, structID, mapped);
  // The line's column of each column shown: the mapping's dictionary column, as the message reads.
  std::vector<uint16_t> at;
  for (const Column& c : columns)
    at.push_back(mapped ? vz::DictionaryColumn(*d, structID, c.index) : c.index);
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
  // How each column is read, settled once.
  struct Reading {
    unsigned flags;
    bool digits, coded;
  };
  std::vector<Reading> readings;
  for (const Column& c : columns) {
    const bool digit = forms.Digits(c.field);
    const bool enc = forms.Encipher(c.field), b64 = forms.Base64(c.field);
    readings.push_back({(digit ? vz::kItemDigits : 0u) | (enc ? vz::kItemEnciphered : 0u) |
                            (b64 ? vz::kItemBase64 : 0u),
                        digit, enc || b64});
  }
  struct LastText {
    std::string bytes;
    py::object value;
  };
  std::vector<LastText> lastTexts(columns.size());
  py::list rows;
  std::vector<py::list> byColumn(asColumns ? columns.size() : 0);
  // Line by line to the end of the text, not counted first: an answer may hold more rows than a
  // 16-bit line count reaches.
  try {
    while (reader.Next(&line)) {
      const size_t number = line.number;
      py::dict cells;
      for (size_t i = 0; i < columns.size(); ++i) {
        const uint16_t field = columns[i].field;
        auto where = [number, field] {
          return "line " + std::to_string(number) + ", field " + std::to_string(field);
        };
        const Reading& r = readings[i];
        if (at[i] >= line.items) RefuseItem(line, at[i], field, r.flags);
        const vz::ItemView item = line.Item(at[i]);
        const char* bytes = item.text;
        size_t n = item.length;
        if (r.flags != vz::kItemPlain || item.escaped) {
          uint32_t got = 0;
          if (!Decoded(item, r.flags, value, &got)) RefuseItem(line, at[i], field, r.flags);
          bytes = reinterpret_cast<const char*>(value.data());
          // The digit code carries a text: it ends at a zero byte, as the 4X reads read it.
          n = r.digits ? strnlen(bytes, got) : got;
        }
        py::object v;
        if (!raw && kinds[i] == ValueKind::kText && !IsAscii(bytes, n)) {
          // GBK is decoded by Python's codec, looked up for every call: a column's last such
          // value is kept, and the same bytes again give the same str.
          LastText& last = lastTexts[i];
          if (!last.value || last.bytes.size() != n || std::memcmp(last.bytes.data(), bytes, n)) {
            last.value = Value(bytes, n, raw, kinds[i], where);
            last.bytes.assign(bytes, n);
          }
          v = last.value;
        } else {
          v = Value(bytes, n, raw, kinds[i], where);
        }
        if (asColumns)
          byColumn[i].append(v);
        else
          cells[keys[i]] = v;
      }
      if (!asColumns) rows.append(cells);
      if (client) {
        if (client->ExtractCacheField() != 1)
          Raise("Error", "line " + std::to_string(number) +
                             ": the cache did not take the row's cache fields");
        client->MoveNext();
      }
    }
  } catch (py::error_already_set&) {
    // A value that cannot be read: the rest of the text is checked, and a fault of its shape is
    // the refusal.
    while (reader.Skip()) {
    }
    RequireShape(reader);
    throw;
  }
  RequireShape(reader);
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
        "shows, its place the (line, column, offset) of the first fault) and for what the "
        "library cannot read.");
}

}  // namespace vzpy
