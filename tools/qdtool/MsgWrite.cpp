// msg encode (a request by field number) and msg answer (rows from CSV, then the return header).
//
// Both write into a buffer that grows when the library reports that the text did not fit (fatal
// error 1, 4 or 7) and write the text without its terminating zero byte: the file is the text a
// peer receives, and readers never need the zero.
#include <algorithm>
#include <string>
#include <vector>

#include "Tool.h"

namespace qdtool {

namespace {

constexpr uint32_t kFirstBuffer = 1u << 16;
constexpr uint32_t kLastBuffer = 1u << 28;

bool Listed(const std::vector<uint16_t>& list, uint16_t field) {
  return std::find(list.begin(), list.end(), field) != list.end();
}

bool DidNotFit(uint32_t fatal) {
  return fatal == 1 || fatal == 4 || fatal == 7;
}

// FIELD=VALUE, the field as a decimal number.
std::pair<uint16_t, std::string> Assignment(const std::string& text, const char* what) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos)
    throw ToolError(Format("%s: '%s' is not FIELD=VALUE", what, text.c_str()));
  return {static_cast<uint16_t>(ParseNumber(text.substr(0, eq), 1, 65535, what)),
          text.substr(eq + 1)};
}

void CheckColumns(const CQdDict2& dict, uint16_t structID, const std::vector<uint16_t>& fields,
                  const char* what) {
  const uint16_t n = dict.GetFieldNumNoMapping(structID);
  for (uint16_t f : fields) {
    bool found = false;
    for (uint16_t c = 0; c < n && !found; ++c) found = dict.GetFieldIDNoMapping(structID, c) == f;
    if (!found) throw ToolError(Format("%s: field %u is not in structure %u", what, f, structID));
  }
}

// RFC 4180 records: fields separated by commas, quoted with '"' (doubled inside), lines ended by
// CRLF or LF. Bytes are taken as they are (GBK stays GBK).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text, const std::string& path) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false, fieldStarted = false;
  size_t line = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        if (c == '\n') ++line;
        field += c;
      }
      continue;
    }
    if (c == '"' && field.empty() && !fieldStarted) {
      quoted = true;
      fieldStarted = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
      fieldStarted = false;
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      record.push_back(field);
      records.push_back(record);
      record.clear();
      field.clear();
      fieldStarted = false;
      ++line;
    } else {
      if (fieldStarted && field.empty() && text[i - 1] == '"')
        throw ToolError(Format("%s:%zu: text after a closing quote", path.c_str(), line));
      field += c;
      fieldStarted = true;
    }
  }
  if (quoted) throw ToolError(Format("%s:%zu: a quoted field is not closed", path.c_str(), line));
  if (fieldStarted || !record.empty()) {
    record.push_back(field);
    records.push_back(record);
  }
  return records;
}

std::string Text(CQdCommon& m) {
  const uint32_t used = m.GetUsedBufferLen();
  return std::string(m.GetBufferAddress(), used ? used - 1 : 0);
}

// The dictionary a write uses, refusing a structure it does not hold and --coded or --digits
// fields that the structure does not list.
template <typename Fields>
std::unique_ptr<CQdDict2> LoadForWriting(const std::string& path, uint16_t structID,
                                         const Fields& coded, const Fields& digits) {
  std::unique_ptr<CQdDict2> dict = LoadDictionary(path, "");
  if (dict->GetStructInfoNoMapping(structID) == nullptr)
    throw ToolError(Format("structure %u is not in %s", structID, path.c_str()));
  CheckColumns(*dict, structID, coded, "--coded");
  CheckColumns(*dict, structID, digits, "--digits");
  return dict;
}

// The other kind is written, but its reader will take it for what its number says.
void WarnKind(uint16_t structID, bool answer) {
  if (StructKindOf(structID) == (answer ? StructKind::kRequest : StructKind::kAnswer))
    Notice(Format("warning: structure %u is %s structure; msg %s writes %s", structID,
                  answer ? "a request" : "an answer", answer ? "answer" : "encode",
                  answer ? "an answer (a return header and rows)" : "a request (one line)"));
}

// The user's texts as the GBK a message carries, with one note for all that were GBK already.
class Input {
 public:
  explicit Input(InputEncoding encoding) : encoding_(ResolveInput(encoding)) {}
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The note that texts were GBK already, once the message is written (a refusal stays one line).
  void Report() const {
    if (!tookGbk_.empty())
      Notice(Format("note: %s is not UTF-8 but GBK: its bytes are written as they are",
                    tookGbk_.c_str()));
  }

  // wholeIsUtf8: whether the text the value was cut from is UTF-8 (InputToGbk).
  std::string operator()(const std::string& text, const std::string& where,
                         const std::string& source, bool wholeIsUtf8 = true) {
    bool gbk = false;
    std::string out = InputToGbk(text, encoding_, where, &gbk, wholeIsUtf8);
    if (gbk && tookGbk_.empty()) tookGbk_ = source;
    return out;
  }
  // The same, with the place of the text worded by where() only when it is refused.
  template <class Where>
  std::string Converted(const std::string& text, Where where, const std::string& source,
                        bool wholeIsUtf8) {
    try {
      return (*this)(text, std::string(), source, wholeIsUtf8);
    } catch (const ToolError&) {
      return (*this)(text, where(), source, wholeIsUtf8);  // refused again, in its words
    }
  }

 private:
  InputEncoding encoding_;
  std::string tookGbk_;
};

}  // namespace

int MsgEncode(const MsgEncodeOptions& o) {
  std::unique_ptr<CQdDict2> dict = LoadForWriting(o.dict, o.structID, o.coded, o.digits);
  WarnKind(o.structID, false);
  Input input(o.input);
  std::vector<std::pair<uint16_t, std::string>> values;
  for (const std::string& a : o.assignments) {
    auto v = Assignment(a, "FIELD=VALUE");
    const std::string where = Format("FIELD=VALUE %u", v.first);
    v.second = input(v.second, where, where);
    values.push_back(v);
  }
  CheckColumns(
      *dict, o.structID,
      [&] {
        std::vector<uint16_t> f;
        for (const auto& v : values) f.push_back(v.first);
        return f;
      }(),
      "FIELD=VALUE");

  for (uint32_t size = kFirstBuffer; size <= kLastBuffer; size <<= 1) {
    std::vector<char> buffer(size, '\0');
    CQdCommon m(dict.get());
    if (m.CreateStruct(o.structID, buffer.data(), size) != 0)
      throw ToolError(Format("the library cannot bind structure %u", o.structID));
    m.InitBuffer();
    // The first set lays the line out; with no value given, the first field is set empty.
    if (values.empty()) m.SetItemValue(dict->GetFieldIDNoMapping(o.structID, 0), "", 0);
    bool grow = false;
    for (const auto& v : values) {
      const int ok = Listed(o.digits, v.first) ? m.SetItemValue4X(v.first, v.second.c_str(), 1)
                                               : m.SetItemValue(v.first, v.second.c_str(),
                                                                Listed(o.coded, v.first) ? 1 : 0);
      if (ok != 1) {
        if (DidNotFit(m.GetLastFatalError())) {
          grow = true;
          break;
        }
        throw ToolError(
            Format("the library refused field %u (error %u)", v.first,
                   m.GetLastFatalError() ? m.GetLastFatalError() : m.GetLastCommonError()));
      }
    }
    if (!grow && m.AddLine() != 1) grow = DidNotFit(m.GetLastFatalError());
    if (grow) continue;
    if (m.GetLastFatalError() != 0)
      throw ToolError(Format("the library refused the request (error %u)", m.GetLastFatalError()));
    WriteOutput(o.out, Text(m));
    input.Report();
    return 0;
  }
  throw ToolError("the request does not fit into 256 MiB");
}

namespace {

// A text the library takes zero-terminated (the digit code's, the return message) cannot carry
// a zero byte: it is refused, naming where it stands, never cut there.
void RefuseZeroByte(const std::string& text, const std::string& where, const char* carrier) {
  const size_t zero = text.find('\0');
  if (zero != std::string::npos)
    throw ToolError(Format("%s: byte %zu is a zero byte, which %s cannot carry", where.c_str(),
                           zero + 1, carrier));
}

// The row file: a heading line of field numbers, then one line of values a row, each value
// written as GBK. A value is written whole, zero bytes too (the escape code carries them as
// "\0"), up to the 65,535 bytes an item holds; a digit-coded one holds no zero byte.
struct AnswerRows {
  std::vector<uint16_t> headings;
  std::vector<std::vector<std::string>> csv;  // csv[0] is the heading line
};

AnswerRows ReadAnswerRows(const MsgAnswerOptions& o, CQdDict2& dict, Input& input) {
  const std::string rowFile = ReadInput(o.rows);
  // The file is one text: when it is not UTF-8 as a whole, it is GBK in every cell.
  const bool rowsUtf8 = FirstNonUtf8(rowFile) == std::string::npos;
  AnswerRows a;
  a.csv = ParseCsv(rowFile, o.rows);
  if (a.csv.empty()) throw ToolError(o.rows + ": no heading line of field numbers");
  for (const std::string& h : a.csv[0])
    a.headings.push_back(static_cast<uint16_t>(ParseNumber(h, 1, 65535, o.rows + ": heading")));
  CheckColumns(dict, o.structID, a.headings, (o.rows + ": heading").c_str());
  std::vector<bool> digits;
  for (uint16_t h : a.headings) digits.push_back(Listed(o.digits, h));
  for (size_t r = 1; r < a.csv.size(); ++r) {
    if (a.csv[r].size() != a.headings.size())
      throw ToolError(Format("%s: row %zu has %zu values, the heading names %zu fields",
                             o.rows.c_str(), r, a.csv[r].size(), a.headings.size()));
    for (size_t c = 0; c < a.headings.size(); ++c) {
      // The place of a cell is worded only for its refusal: a capture has millions of cells.
      auto where = [&] {
        return Format("%s: row %zu, column %zu (field %u)", o.rows.c_str(), r, c + 1,
                      a.headings[c]);
      };
      std::string& cell = a.csv[r][c];
      cell = input.Converted(cell, where, o.rows, rowsUtf8);
      if (cell.size() > 65535)
        throw ToolError(Format("%s: %zu bytes, more than the 65,535 an item holds", where().c_str(),
                               cell.size()));
      if (digits[c]) RefuseZeroByte(cell, where(), "the digit code");
    }
  }
  // A reader counts lines in 16 bits: rows past 65,535 are in the text but out of its reach.
  const size_t rows = a.csv.size() - 1;
  if (rows > 65535) {
    if (!o.force)
      throw ToolError(
          Format("%s holds %zu rows; a reader's line count reaches 65,535 "
                 "(--force writes them all)",
                 o.rows.c_str(), rows));
    Notice(Format("warning: %zu rows written; a reader's line count reaches only 65,535 of them",
                  rows));
  }
  return a;
}

void ReadAnswerCookies(const MsgAnswerOptions& o, Input& input, CQdCookies& cookies) {
  for (const std::string& c : o.cookies) {
    auto pair = Assignment(c, "--cookie");
    pair.second = input(pair.second, "--cookie " + c, "--cookie " + c);
    if (cookies.AddCookies(pair.first, pair.second.c_str()) != 1)
      throw ToolError(
          Format("--cookie %s: the library refused it (a value holds \"&\", or the "
                 "cookies pass 2047 characters)",
                 c.c_str()));
  }
}

// The rows in the dictionary's column order; a field the heading does not name is empty. What
// each column holds and how it is coded is looked up once, not per cell.
void AddAnswerRows(CQdCommon& m, CQdDict2& dict, const MsgAnswerOptions& o, const AnswerRows& a) {
  struct Column {
    size_t cell;  // the CSV cell of its field, or npos
    bool digits;
    int coded;
  };
  std::vector<Column> columns;
  const uint16_t count = dict.GetFieldNumNoMapping(o.structID);
  for (uint16_t c = 0; c < count; ++c) {
    const uint16_t field = dict.GetFieldIDNoMapping(o.structID, c);
    const auto at = std::find(a.headings.begin(), a.headings.end(), field);
    columns.push_back(
        {at == a.headings.end() ? std::string::npos : static_cast<size_t>(at - a.headings.begin()),
         Listed(o.digits, field), Listed(o.coded, field) ? 1 : 0});
  }
  static const std::string kEmpty;
  for (size_t r = 1; r < a.csv.size(); ++r) {
    for (const Column& col : columns) {
      const std::string& value = col.cell == std::string::npos ? kEmpty : a.csv[r][col.cell];
      if (col.digits)
        m.AddItemValue4X(value.c_str(), 1);
      else
        m.AddItemBinaryValue(reinterpret_cast<const unsigned char*>(value.data()),
                             static_cast<uint16_t>(value.size()), col.coded, col.coded);
    }
    m.AddLine();
  }
}

}  // namespace

int MsgAnswer(const MsgAnswerOptions& o) {
  std::unique_ptr<CQdDict2> dict = LoadForWriting(o.dict, o.structID, o.coded, o.digits);
  WarnKind(o.structID, true);
  Input input(o.input);
  const AnswerRows rows = ReadAnswerRows(o, *dict, input);
  const std::string messageFrom = o.messageFromFile.empty() ? "--message" : o.messageFromFile;
  const std::string message =
      o.hasMessage ? input(o.message, messageFrom, messageFrom) : std::string();
  RefuseZeroByte(message, messageFrom, "the return message");
  const std::string nextPage =
      o.hasNextPage ? input(o.nextPage, "--next-page", "--next-page") : std::string();
  CQdCookies cookies;
  ReadAnswerCookies(o, input, cookies);

  for (uint32_t size = kFirstBuffer; size <= kLastBuffer; size <<= 1) {
    std::vector<char> buffer(size, '\0');
    CQdCommon m(dict.get());
    if (m.CreateStruct(o.structID, buffer.data(), size) != 0)
      throw ToolError(Format("the library cannot bind structure %u", o.structID));
    m.InitBuffer();
    AddAnswerRows(m, *dict, o, rows);
    const int32_t total = o.hasTotal ? o.total : static_cast<int32_t>(rows.csv.size() - 1);
    const int ok = m.SetReturn2(o.returnNo, o.hasMessage ? message.c_str() : nullptr, total,
                                &cookies, o.hasNextPage ? nextPage.c_str() : nullptr);
    if (ok != 1) {
      if (DidNotFit(m.GetLastFatalError())) continue;
      throw ToolError(Format("the library refused the answer (error %u)", m.GetLastFatalError()));
    }
    WriteOutput(o.out, Text(m));
    input.Report();
    return 0;
  }
  throw ToolError("the answer does not fit into 256 MiB");
}

}  // namespace qdtool
