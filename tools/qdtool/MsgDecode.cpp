// msg decode: an answer as its return header and a table of its rows, or a request as one row.
//
// The values are read by the library (CQdCommon, through the mapping when one applies). Before
// that, the library's shape check (common/MessageShape.h) takes the whole text, so that a
// malformed message is named in one line (which line, how many items, the line ends) instead of
// showing half a table; the Python module's decode refuses with the same check and words.
#include <algorithm>
#include <string>
#include <vector>

#include "Tool.h"

namespace qdtool {

namespace {

constexpr uint16_t kCapacity = 65535;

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

// The return header of an answer, every item as the library reads it (its shape is checked).
void ReadHeader(CQdCommon& m, Decoded& d) {
  d.returnNo = m.GetReturnNo();
  d.total = m.GetTotalReturn();
  d.message = HeaderItem(m, 1);
  d.cookies = HeaderItem(m, 3);
  d.nextPage = HeaderItem(m, 4);
  if (d.nextPage.empty()) return;
  d.hasNextPage = true;  // the field begins with its "P"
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

// The library's check of the text's shape against the structure; its refusal as it words it.
vz::MessageShape CheckShape(const tagQDSTRUCT_INFO& structure, bool request,
                            const std::string& bytes) {
  const uint32_t length = static_cast<uint32_t>(bytes.size());
  const vz::MessageShape shape =
      vz::CheckMessageShape(bytes.data(), length, structure,
                            request ? vz::MessageKind::kRequest : vz::MessageKind::kAnswer);
  if (shape.fault == vz::ShapeFault::kNone) return shape;
  std::string refusal(vz::DescribeMessageShape(shape, bytes.data(), length, nullptr, 0) + 1, '\0');
  vz::DescribeMessageShape(shape, bytes.data(), length, &refusal[0],
                           static_cast<uint32_t>(refusal.size()));
  refusal.pop_back();
  throw ToolError(refusal);
}

Decoded Decode(CQdDict2& dict, const MsgDecodeOptions& o, std::string& bytes) {
  const bool request = o.request || o.structID % 2 == 0;
  const tagQDSTRUCT_INFO* structure = dict.GetStructInfoNoMapping(o.structID);
  if (structure == nullptr)
    throw ToolError(Format("structure %u is not in %s", o.structID, o.dict.c_str()));
  if (bytes.size() >= 0xFFFFFFFFu) throw ToolError("a message is shorter than 4 GiB");
  const vz::MessageShape shape = CheckShape(*structure, request, bytes);

  // The bound length is the bytes received: the library reads nothing past them, zero or not.
  bytes.push_back('\0');
  CQdCommon m(&dict);
  const uint32_t length = static_cast<uint32_t>(bytes.size() - 1);
  const long bound = request ? m.CreateStruct(o.structID, &bytes[0], length)
                             : m.CreateStructToRead(o.structID, &bytes[0], length);
  if (bound != 0) throw ToolError(Format("the library cannot bind structure %u", o.structID));

  Decoded d;
  d.answer = !request;
  if (d.answer) ReadHeader(m, d);
  d.columns = ReadColumns(dict, m, o);

  const size_t rowCount = request ? 1 : shape.lines - 1;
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
// values as bytes, quoted where they hold a comma, a quote or a line break. On a terminal the
// values are shown Printable instead, as in the table: a received value must not reach the
// screen as control sequences; a pipe or a file gets them exact.
std::string Csv(const Decoded& d, bool terminal) {
  auto cell = [terminal](const std::string& bytes) {
    const std::string v = terminal ? Printable(bytes) : bytes;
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
  const Decoded d = Decode(*dict, options, bytes);
  if (options.csv)
    EmitText(Csv(d, OutputIsTerminal()), options.mode);
  else if (options.json)
    EmitText(Json(d, options.structID), options.mode, true);
  else
    EmitText(Text(d, options.structID), options.mode);
  return 0;
}

}  // namespace qdtool
