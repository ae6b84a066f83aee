// msg decode: an answer as its return header and a table of its rows, or a request as one row.
//
// The values are read by the library (CQdCommon, through the mapping when one applies). Before
// that, the tool checks the shape of the text itself, so that a malformed message is named in
// one line (which line, how many items) instead of showing half a table: every line must hold
// exactly the dictionary's number of items of the structure (the header five), no control byte
// may stand inside a line, and nothing may follow a zero byte.
#include <algorithm>
#include <string>
#include <vector>

#include "Tool.h"

namespace qdtool {

namespace {

constexpr uint16_t kCapacity = 65535;

struct Shape {
  std::vector<size_t> itemsPerLine;
};

// Splits the text (up to its first zero byte) into lines and counts their items. Refuses a line
// with a control byte other than its separator, bytes after a zero byte, and an item whose value
// (its escape code undone) passes 65535 bytes: lengths of item values are 16-bit, and the library
// would cut such a value without a word, so the tool would show a wrong one.
Shape CheckShape(const std::string& bytes, size_t* textLength) {
  size_t end = bytes.find('\0');
  if (end == std::string::npos) end = bytes.size();
  for (size_t i = end; i < bytes.size(); ++i)
    if (bytes[i] != '\0')
      throw ToolError(
          Format("malformed message: byte 0x%02X at offset %zu follows the text's "
                 "terminating zero at %zu",
                 static_cast<unsigned char>(bytes[i]), i, end));
  *textLength = end;
  Shape shape;
  size_t line = 0, items = 0, valueBytes = 0;
  bool any = false, escaped = false;
  for (size_t i = 0; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' && i + 1 < end && bytes[i + 1] == '\n') {
      shape.itemsPerLine.push_back(items);
      items = 0;
      valueBytes = 0;
      escaped = false;
      any = false;
      ++line;
      ++i;
      continue;
    }
    if (c < 0x10)
      throw ToolError(
          Format("malformed message: line %zu holds the control byte 0x%02X at "
                 "offset %zu",
                 line, c, i));
    any = true;
    if (c == '|') {
      ++items;
      valueBytes = 0;
      escaped = false;
      continue;
    }
    // A backslash and its letter stand for one byte.
    escaped = !escaped && c == '\\';
    if (!escaped && ++valueBytes > kCapacity)
      throw ToolError(
          Format("malformed message: line %zu, item %zu holds more than %u bytes, the most an "
                 "item value can hold",
                 line, items, static_cast<unsigned>(kCapacity)));
  }
  if (any) {
    if (bytes[end - 1] != '|')
      throw ToolError(
          Format("malformed message: line %zu ends inside an item (no closing \"|\")", line));
    shape.itemsPerLine.push_back(items);
  }
  return shape;
}

bool Listed(const std::vector<uint16_t>& list, uint16_t field) {
  return std::find(list.begin(), list.end(), field) != list.end();
}

struct ColumnInfo {
  uint16_t field = 0, dictColumn = 0;
  std::string heading;
};

struct Decoded {
  bool answer = false;
  int32_t returnNo = 0, total = 0;
  std::string message, cookies, nextPage;
  bool hasNextPage = false;
  std::vector<ColumnInfo> columns;
  std::vector<std::vector<std::string>> rows;
};

std::string HeaderItem(CQdCommon& m, int column) {
  std::vector<char> out(kCapacity, '\0');
  char* r = nullptr;
  if (column == 1) r = m.GetErrmsg(out.data(), kCapacity);
  if (column == 3) r = m.GetCookies(out.data(), kCapacity);
  if (column == 4) r = m.GetNextPageId(out.data(), kCapacity);
  if (r == nullptr)
    throw ToolError(Format("malformed message: header item %d cannot be read", column));
  return std::string(out.data());
}

// A header number is a signed 32-bit decimal. The library cuts a longer one to 32 bits, so the
// tool refuses it rather than show a number the message does not hold.
void CheckHeaderNumber(const std::string& item, const char* what) {
  const bool negative = !item.empty() && item[0] == '-';
  size_t i = negative ? 1 : 0;
  if (i == item.size())
    throw ToolError(Format("malformed message: the header's %s is empty", what));
  int64_t value = 0;
  for (; i < item.size(); ++i) {
    if (item[i] < '0' || item[i] > '9')
      throw ToolError(Format("malformed message: the header's %s \"%s\" is no number", what,
                             Printable(item).c_str()));
    value = value * 10 + (item[i] - '0');
    if (value > (negative ? 2147483648LL : 2147483647LL))
      throw ToolError(Format("malformed message: the header's %s %s is beyond 32 bits", what,
                             Printable(item).c_str()));
  }
}

// The raw text of item column of line 0 (escape code undone by nobody: the tool's own split).
std::string RawHeaderItem(const std::string& bytes, int column) {
  size_t start = 0;
  for (int c = 0; c < column; ++c) start = bytes.find('|', start) + 1;
  return bytes.substr(start, bytes.find('|', start) - start);
}

// Every line holds the items its kind needs (an answer's first line is its return header of five
// items), and a request is one line.
void CheckLines(const Shape& shape, size_t dictFields, bool request, uint16_t structID) {
  if (shape.itemsPerLine.empty()) throw ToolError("malformed message: it is empty");
  for (size_t line = 0; line < shape.itemsPerLine.size(); ++line) {
    const size_t want = (!request && line == 0) ? 5 : dictFields;
    if (shape.itemsPerLine[line] != want)
      throw ToolError(Format(
          "malformed message: line %zu has %zu items, %s has %zu", line, shape.itemsPerLine[line],
          (!request && line == 0) ? "a return header" : Format("structure %u", structID).c_str(),
          want));
  }
  if (request && shape.itemsPerLine.size() != 1)
    throw ToolError(Format("malformed message: a request is one line, this one has %zu",
                           shape.itemsPerLine.size()));
}

// The return header of an answer: its two numbers checked in the raw text, then every item as
// the library reads it.
void ReadHeader(CQdCommon& m, const std::string& bytes, Decoded& d) {
  CheckHeaderNumber(RawHeaderItem(bytes, 0), "return number");
  CheckHeaderNumber(RawHeaderItem(bytes, 2), "total");
  d.returnNo = m.GetReturnNo();
  d.total = m.GetTotalReturn();
  d.message = HeaderItem(m, 1);
  d.cookies = HeaderItem(m, 3);
  d.nextPage = HeaderItem(m, 4);
  if (d.nextPage.empty()) return;
  if (d.nextPage[0] != 'P')
    throw ToolError(Format("malformed message: the next-page field \"%s\" does not begin with P",
                           Printable(d.nextPage).c_str()));
  d.hasNextPage = true;
  d.nextPage.erase(0, 1);
}

// Every field an option names must be one of the columns shown.
void RequireColumns(const std::vector<ColumnInfo>& columns, const std::vector<uint16_t>& fields,
                    const char* option, uint16_t structID) {
  for (uint16_t f : fields)
    if (std::none_of(columns.begin(), columns.end(),
                     [f](const ColumnInfo& c) { return c.field == f; }))
      throw ToolError(Format("%s: field %u is not a column of structure %u", option, f, structID));
}

// The columns shown (through the mapping when one applies), each with its heading.
std::vector<ColumnInfo> ReadColumns(CQdDict2& dict, CQdCommon& m, const MsgDecodeOptions& o) {
  std::vector<ColumnInfo> columns;
  const uint16_t shown = static_cast<uint16_t>(m.GetFieldNum());
  for (uint16_t c = 0; c < shown; ++c) {
    ColumnInfo col;
    col.field = m.GetFieldID(c);
    col.dictColumn = c;
    dict.MappingFieldIndex(o.structID, col.dictColumn);
    const tagFIELDINFO* info = m.GetFieldInfo(col.field);
    col.heading = info != nullptr ? Description(*info) : std::string();
    if (col.heading.empty()) col.heading = Format("field %u", col.field);
    columns.push_back(col);
  }
  RequireColumns(columns, o.coded, "--coded", o.structID);
  RequireColumns(columns, o.digits, "--digits", o.structID);
  return columns;
}

// One item of the current line: digit-coded, coded with the library key and Base64, or plain.
std::string ReadCell(CQdCommon& m, const MsgDecodeOptions& o, uint16_t c, uint16_t field,
                     size_t line, std::vector<unsigned char>& value) {
  if (Listed(o.digits, field)) {
    std::vector<char> text(kCapacity, '\0');
    if (m.GetItemValue4X(c, text.data(), kCapacity, 1) == nullptr)
      throw ToolError(Format("line %zu, field %u: the digit code cannot be read", line, field));
    return std::string(text.data());
  }
  const int coded = Listed(o.coded, field) ? 1 : 0;
  uint16_t got = 0;
  if (m.GetItemBinaryValue(c, kCapacity, value.data(), &got, coded, coded) != 1)
    throw ToolError(Format("malformed message: line %zu, field %u: the item cannot be read%s", line,
                           field,
                           coded ? " with the library key and Base64" : " (invalid escape code)"));
  return std::string(reinterpret_cast<const char*>(value.data()), got);
}

Decoded Decode(CQdDict2& dict, const MsgDecodeOptions& o, std::string& bytes) {
  size_t textLength = 0;
  const Shape shape = CheckShape(bytes, &textLength);
  const bool request = o.request || o.structID % 2 == 0;
  if (dict.GetStructInfoNoMapping(o.structID) == nullptr)
    throw ToolError(Format("structure %u is not in %s", o.structID, o.dict.c_str()));
  CheckLines(shape, dict.GetFieldNumNoMapping(o.structID), request, o.structID);

  // The bound length is the bytes received: the library reads nothing past them, zero or not.
  bytes.push_back('\0');
  CQdCommon m(&dict);
  const uint32_t length = static_cast<uint32_t>(bytes.size() - 1);
  const long bound = request ? m.CreateStruct(o.structID, &bytes[0], length)
                             : m.CreateStructToRead(o.structID, &bytes[0], length);
  if (bound != 0) throw ToolError(Format("the library cannot bind structure %u", o.structID));

  Decoded d;
  d.answer = !request;
  if (d.answer) ReadHeader(m, bytes, d);
  d.columns = ReadColumns(dict, m, o);

  const size_t rowCount = request ? 1 : shape.itemsPerLine.size() - 1;
  if (request) m.MoveToLine(0);
  std::vector<unsigned char> value(kCapacity);
  for (size_t row = 0; row < rowCount; ++row) {
    const size_t line = request ? 0 : row + 1;
    std::vector<std::string> cells;
    for (uint16_t c = 0; c < d.columns.size(); ++c)
      cells.push_back(ReadCell(m, o, c, d.columns[c].field, line, value));
    d.rows.push_back(cells);
    m.MoveNext();
  }
  return d;
}

std::string Text(const Decoded& d, uint16_t structID) {
  std::string out;
  if (d.answer) {
    out += Format("answer of structure %u\n", structID);
    out += Format("  return     %d\n", d.returnNo);
    out += "  message    " + Printable(d.message) + "\n";
    out += Format("  total      %d\n", d.total);
    out += "  cookies    " + Printable(d.cookies) + "\n";
    out += "  next page  " +
           (d.hasNextPage ? (d.nextPage.empty() ? std::string("(an empty identifier)")
                                                : Printable(d.nextPage))
                          : std::string("(none)")) +
           "\n";
    out += Format("  rows       %zu\n\n", d.rows.size());
  } else {
    out += Format("request of structure %u\n\n", structID);
  }
  std::vector<std::vector<std::string>> table;
  std::vector<std::string> headings, numbers;
  for (const ColumnInfo& c : d.columns) {
    headings.push_back(Printable(c.heading));
    numbers.push_back(Format("[%u]", c.field));
  }
  table.push_back(headings);
  table.push_back(numbers);
  for (const auto& row : d.rows) {
    std::vector<std::string> cells;
    for (const std::string& v : row) cells.push_back(Printable(v));
    table.push_back(cells);
  }
  return out + Table(table, {});
}

// The rows as msg answer reads them: a heading line of field numbers, then one line per row,
// values as bytes, quoted where they hold a comma, a quote or a line break.
std::string Csv(const Decoded& d) {
  auto cell = [](const std::string& v) {
    if (v.find_first_of(",\"\r\n") == std::string::npos) return v;
    std::string q = "\"";
    for (char c : v) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  std::string out;
  for (size_t i = 0; i < d.columns.size(); ++i)
    out += Format("%s%u", i ? "," : "", d.columns[i].field);
  out += "\n";
  for (const auto& row : d.rows) {
    for (size_t i = 0; i < row.size(); ++i) out += (i ? "," : "") + cell(row[i]);
    out += "\n";
  }
  return out;
}

std::string Json(const Decoded& d, uint16_t structID) {
  std::string out = Format("{\n  \"structure\": %u,\n  \"kind\": \"%s\",\n", structID,
                           d.answer ? "answer" : "request");
  if (d.answer) {
    out += Format(
        "  \"header\": {\"return\": %d, \"message\": %s, \"total\": %d, \"cookies\": %s, "
        "\"next_page\": %s},\n",
        d.returnNo, JsonString(d.message).c_str(), d.total, JsonString(d.cookies).c_str(),
        d.hasNextPage ? JsonString(d.nextPage).c_str() : "null");
  }
  out += "  \"columns\": [";
  for (size_t i = 0; i < d.columns.size(); ++i)
    out += Format("%s\n    {\"field\": %u, \"dict_column\": %u, \"desc\": %s}", i ? "," : "",
                  d.columns[i].field, d.columns[i].dictColumn,
                  JsonString(d.columns[i].heading).c_str());
  out += "\n  ],\n  \"rows\": [";
  for (size_t r = 0; r < d.rows.size(); ++r) {
    out += r ? ",\n    [" : "\n    [";
    for (size_t i = 0; i < d.rows[r].size(); ++i) out += (i ? ", " : "") + JsonString(d.rows[r][i]);
    out += "]";
  }
  out += d.rows.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

// A capture saved by an editor or a script often has LF line ends, or a line end added after
// its last line: the refusal then says what a message's line ends are.
std::string LineEndHint(const std::string& bytes) {
  size_t lone = std::string::npos;
  for (size_t i = 0; i < bytes.size() && lone == std::string::npos; ++i)
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) lone = i;
  if (lone == std::string::npos) {
    const size_t n = bytes.size();
    if (n >= 4 && bytes.compare(n - 4, 4, "\r\n\r\n") == 0)
      return " (hint: the file ends with an empty line (CR LF) after its last line; nothing "
             "follows the CR LF of a message's last line)";
    return "";
  }
  if (lone + 1 == bytes.size())
    return " (hint: the file ends with a line break (LF) after its last \"|\"; a message's "
           "lines end in CR LF and nothing follows the last one)";
  return " (hint: its lines end in LF only; a message's lines end in CR LF)";
}

// A capture written in UTF-8 (not GBK, which a message carries) is recognised by its bytes:
// valid UTF-8 that holds a character of three or four bytes, as every Chinese character is.
// GBK text of more than a few characters is almost never valid UTF-8, but GBK characters whose
// two bytes form one UTF-8 character are common (GBK C3 A9 is 茅, in UTF-8 é), so a text of
// such pairs alone stays GBK. A capture taken for UTF-8 is converted to GBK, so that the values
// are shown as the peer meant them, and a note says so.
void RecogniseUtf8(std::string& bytes, const std::string& name) {
  // In valid UTF-8 a byte from 0xE0 on leads a character of three or four bytes.
  bool wide = false;
  for (char c : bytes) wide = wide || static_cast<unsigned char>(c) >= 0xE0;
  if (!wide || FirstNonUtf8(bytes) != std::string::npos) return;
  std::string gbk;
  size_t bad = 0;
  if (!Utf8ToGbk(bytes, &gbk, &bad))
    throw ToolError(Format("%s is written in UTF-8, not GBK, and byte %zu: %s has no GBK form",
                           name.c_str(), bad + 1, CodePointAt(bytes, bad).c_str()));
  Notice(
      Format("note: %s is written in UTF-8, not GBK: its texts were converted to GBK before "
             "decoding",
             name.c_str()));
  bytes.swap(gbk);
}

}  // namespace

int MsgDecode(const MsgDecodeOptions& options) {
  std::unique_ptr<CQdDict2> dict = LoadDictionary(options.dict, options.mapper);
  std::string bytes = ReadInput(options.input);
  RecogniseUtf8(bytes, options.input == "-" ? std::string("standard input") : options.input);
  const std::string hint = LineEndHint(bytes);
  Decoded d;
  try {
    d = Decode(*dict, options, bytes);
  } catch (const ToolError& e) {
    if (hint.empty()) throw;
    throw ToolError(e.what() + hint, e.status());
  }
  if (options.csv)
    EmitText(Csv(d), options.mode);
  else if (options.json)
    EmitText(Json(d, options.structID), options.mode, true);
  else
    EmitText(Text(d, options.structID), options.mode);
  return 0;
}

}  // namespace qdtool
