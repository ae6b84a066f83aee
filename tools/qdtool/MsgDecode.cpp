// msg decode: an answer as its return header and a table of its rows, or a request as one row.
//
// The capture is read by the library's message reader (common/MessageReader.h), in pieces and
// twice: the first reading checks the whole text before anything is shown (and measures the
// table), so that a malformed message is named in one line (which line, how many items, the line
// ends) instead of showing half a table; the second shows it a row at a time. A fault of the
// text's shape is the refusal before a cell that cannot be read, in the library's words, as the
// Python module's decode and the C interface's check refuse it (tests/fixtures/messages). The
// columns shown follow the mapping when one applies.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Tool.h"
#include "common/MessageReader.h"

namespace qdtool {

namespace {

bool Listed(const std::vector<uint16_t>& list, uint16_t field) {
  return std::find(list.begin(), list.end(), field) != list.end();
}

struct ColumnInfo {
  uint16_t field = 0, dictColumn = 0;
  std::string heading;
  bool digits = false, coded = false;
};

// What is shown of a capture but its rows, which pass through one at a time.
struct Decoded {
  bool answer = false;
  int32_t returnNo = 0, total = 0;
  std::string message, cookies, nextPage;
  bool hasNextPage = false;
  std::vector<ColumnInfo> columns;
  size_t rows = 0;
};

// The header's texts are read as zero-terminated texts: a value is cut at a zero byte it holds.
std::string CutAtZero(std::string v) {
  const size_t zero = v.find('\0');
  if (zero != std::string::npos) v.resize(zero);
  return v;
}

// The value of an item, into value (grown to the size the value needs); false when it is no
// value of that coding.
bool DecodeTo(const vz::ItemView& item, unsigned flags, std::vector<unsigned char>& value,
              std::string* out) {
  uint32_t n = 0;
  const vz::DecodeResult r = vz::DecodeItem(item, flags, value, &n);
  if (r == vz::DecodeResult::kNoMemory) throw ToolError("out of memory");
  if (r != vz::DecodeResult::kDecoded) return false;
  out->assign(reinterpret_cast<const char*>(value.data()), n);
  return true;
}

// The return header of an answer.
void ReadHeader(const vz::LineView& line, Decoded& d, std::vector<unsigned char>& value) {
  d.returnNo = vz::HeaderNumber(line.Item(0));
  d.total = vz::HeaderNumber(line.Item(2));
  std::string texts[3];
  const uint32_t columns[3] = {1, 3, 4};
  for (int i = 0; i < 3; ++i) {
    if (!DecodeTo(line.Item(columns[i]), vz::kItemPlain, value, &texts[i]))
      throw ToolError(Format("malformed message: header item %u cannot be read", columns[i]));
  }
  d.message = CutAtZero(texts[0]);
  d.cookies = CutAtZero(texts[1]);
  d.nextPage = CutAtZero(texts[2]);
  d.hasNextPage = !d.nextPage.empty();  // the field begins with its "P"
  if (d.hasNextPage) d.nextPage.erase(0, 1);
}

// Every field an option names must be one of the columns shown.
void RequireColumns(const std::vector<ColumnInfo>& columns, const std::vector<uint16_t>& fields,
                    const char* option, uint16_t structID) {
  for (uint16_t f : fields)
    if (std::none_of(columns.begin(), columns.end(),
                     [f](const ColumnInfo& c) { return c.field == f; }))
      throw ToolError(Format("%s: field %u is not a column of structure %u", option, f, structID));
}

// The columns shown (through the mapping when one applies), each with its heading and coding.
std::vector<ColumnInfo> ReadColumns(CQdDict2& dict, const MsgDecodeOptions& o) {
  std::vector<ColumnInfo> columns;
  const uint16_t shown = dict.GetFieldNum(o.structID);
  for (uint16_t c = 0; c < shown; ++c) {
    ColumnInfo col;
    col.field = dict.GetFieldID(o.structID, c);
    col.dictColumn = vz::DictionaryColumn(dict, o.structID, c);
    const tagFIELDINFO* info = dict.GetFieldInfo(col.field);
    col.heading = info != nullptr ? Description(*info) : std::string();
    if (col.heading.empty()) col.heading = Format("field %u", col.field);
    col.digits = Listed(o.digits, col.field);
    col.coded = Listed(o.coded, col.field);
    columns.push_back(col);
  }
  RequireColumns(columns, o.coded, "--coded", o.structID);
  RequireColumns(columns, o.digits, "--digits", o.structID);
  return columns;
}

// The refusal of a cell that does not read with its coding, in the library's words.
std::string CellRefusal(size_t number, uint16_t field, unsigned flags) {
  const uint32_t line = static_cast<uint32_t>(number);
  std::string words(vz::DescribeItemFault(line, field, flags, nullptr, 0) + 1, '\0');
  words.resize(
      vz::DescribeItemFault(line, field, flags, &words[0], static_cast<uint32_t>(words.size())));
  return words;
}

// The value of one cell of a row: its bytes, valid until the reader's next line.
struct Cell {
  const char* data = nullptr;
  size_t size = 0;
};

// One cell: the item the column shows, digit-coded, coded with the library key and Base64, or
// plain. A plain item without an escape is its own value, shown from the text itself; any other
// is decoded into room. A column beyond the line's items (a mapping may show more) reads as no
// item. False, with *refusal, when the cell cannot be read.
bool ReadCell(const vz::LineView& line, const ColumnInfo& col, size_t number,
              std::vector<unsigned char>& room, Cell* out, std::string* refusal) {
  const unsigned flags = col.digits  ? vz::kItemDigits
                         : col.coded ? vz::kItemEnciphered | vz::kItemBase64
                                     : vz::kItemPlain;
  uint32_t n = 0;
  vz::DecodeResult r = vz::DecodeResult::kInvalid;
  if (col.dictColumn < line.items) {
    const vz::ItemView item = line.Item(col.dictColumn);
    if (flags == vz::kItemPlain && !item.escaped) {
      out->data = item.text;
      out->size = item.length;
      return true;
    }
    r = vz::DecodeItem(item, flags, room, &n);
  }
  if (r == vz::DecodeResult::kNoMemory) throw ToolError("out of memory");
  if (r != vz::DecodeResult::kDecoded) {
    *refusal = CellRefusal(number, col.field, flags);
    return false;
  }
  out->data = reinterpret_cast<const char*>(room.data());
  // The digit code carries a text: it ends at a zero byte.
  out->size = col.digits ? strnlen(out->data, n) : n;
  return true;
}

// Reads the capture through the library's reader, one line at a time: the header (of an answer)
// into d, each row's cells to row(cells). Refuses a malformed capture in the reader's words: a
// text that is not a message of the structure (a fault of its shape, wherever it stands) before
// a cell that cannot be read (the first one). With checkOnly, only the cells that can still be
// refused after the reader's check (the coded and digit-coded ones) are decoded, and row is not
// called.
template <class Row>
void ReadRows(InputPieces& source, const tagQDSTRUCT_INFO& structure, bool request, Decoded& d,
              bool checkOnly, Row row) {
  vz::CMessageReader reader(structure,
                            request ? vz::MessageKind::kRequest : vz::MessageKind::kAnswer);
  std::vector<unsigned char> value(256);
  std::vector<std::vector<unsigned char>> rooms(d.columns.size(), std::vector<unsigned char>(64));
  std::vector<Cell> cells(d.columns.size());
  std::string cellRefusal;  // the first cell that cannot be read; the lines are still checked
  vz::LineView line;
  auto take = [&] {
    while (reader.Next(&line)) {
      if (!request && line.number == 0) {
        ReadHeader(line, d, value);
        continue;
      }
      if (!cellRefusal.empty()) continue;
      bool read = true;
      for (size_t c = 0; c < d.columns.size() && read; ++c) {
        const ColumnInfo& col = d.columns[c];
        if (!checkOnly || col.coded || col.digits || col.dictColumn >= line.items)
          read = ReadCell(line, col, line.number, rooms[c], &cells[c], &cellRefusal);
      }
      if (read && !checkOnly) row(cells);
    }
  };
  source.ForEachPiece([&](const char* piece, size_t n) {
    for (size_t at = 0; at < n;) {
      const uint32_t part = static_cast<uint32_t>(std::min<size_t>(n - at, 0x40000000));
      reader.Feed(piece + at, part);
      at += part;
      take();
    }
  });
  reader.Finish();
  take();
  if (reader.OutOfMemory()) throw ToolError("out of memory");
  if (reader.Shape().fault != vz::ShapeFault::kNone) {
    std::string refusal(reader.Describe(nullptr, 0) + 1, '\0');
    refusal.resize(reader.Describe(&refusal[0], static_cast<uint32_t>(refusal.size())));
    throw ToolError(refusal);
  }
  if (!cellRefusal.empty()) throw ToolError(cellRefusal);
}

// Text shown in pieces of about 64 KiB, each as EmitText shows a text.
class Emitter {
 public:
  Emitter(TextMode mode, bool forceUtf8) : mode_(mode), forceUtf8_(forceUtf8) {}
  void Add(const std::string& text) {
    out_ += text;
    Wrote();
  }
  // The text to append to directly; Wrote after.
  std::string& Text() { return out_; }
  void Wrote() {
    if (out_.size() >= (1u << 16)) Flush();
  }
  void Flush() {
    if (!out_.empty()) EmitText(out_, mode_, forceUtf8_);
    out_.clear();
  }

 private:
  TextMode mode_;
  bool forceUtf8_;
  std::string out_;
};

// The table form: the header, then the headings, the field numbers and the rows, each column
// as wide as its widest cell (widths from the first reading of the capture).
std::string TextHeader(const Decoded& d, uint16_t structID) {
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
    out += Format("  rows       %zu\n\n", d.rows);
  } else {
    out += Format("request of structure %u\n\n", structID);
  }
  return out;
}

std::vector<std::string> Headings(const Decoded& d) {
  std::vector<std::string> headings;
  for (const ColumnInfo& c : d.columns) headings.push_back(Printable(c.heading));
  return headings;
}

std::vector<std::string> Numbers(const Decoded& d) {
  std::vector<std::string> numbers;
  for (const ColumnInfo& c : d.columns) numbers.push_back(Format("[%u]", c.field));
  return numbers;
}

void Widen(std::vector<size_t>& widths, const std::vector<std::string>& cells) {
  for (size_t i = 0; i < cells.size(); ++i)
    if (cells[i].size() > widths[i]) widths[i] = cells[i].size();
}

std::string TableLine(const std::vector<std::string>& cells, const std::vector<size_t>& widths) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) line += "  ";
    line += Pad(cells[i], widths[i]);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n";
}

// A row of the table, appended to out as TableLine lays out its Printable cells.
void AppendTableRow(std::string& out, const std::vector<Cell>& cells,
                    const std::vector<size_t>& widths) {
  const size_t start = out.size();
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) out.append(2, ' ');
    const size_t before = out.size();
    AppendPrintable(out, cells[i].data, cells[i].size);
    const size_t shown = out.size() - before;
    if (shown < widths[i]) out.append(widths[i] - shown, ' ');
  }
  while (out.size() > start && out.back() == ' ') out.pop_back();
  out += '\n';
}

// The CSV form, as msg answer reads it: a heading line of field numbers, then one line per row,
// values as bytes, quoted where they hold a comma, a quote or a line break. On a terminal the
// values are shown Printable instead, as in the table: a received value must not reach the
// screen as control sequences; a pipe or a file gets them exact.
std::string CsvHeading(const Decoded& d) {
  std::string out;
  for (size_t i = 0; i < d.columns.size(); ++i)
    out += Format("%s%u", i ? "," : "", d.columns[i].field);
  return out + "\n";
}

// The bytes that make a CSV cell quoted.
bool NeedsQuotes(const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void AppendCsvCell(std::string& out, const char* bytes, size_t n) {
  if (!NeedsQuotes(bytes, n)) {
    out.append(bytes, n);
    return;
  }
  out += '"';
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] == '"') out += '"';
    out += bytes[i];
  }
  out += '"';
}

void AppendCsvRow(std::string& out, const std::vector<Cell>& row, bool terminal) {
  std::string shown;
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) out += ',';
    if (terminal) {
      shown.clear();
      AppendPrintable(shown, row[i].data, row[i].size);
      AppendCsvCell(out, shown.data(), shown.size());
    } else {
      AppendCsvCell(out, row[i].data, row[i].size);
    }
  }
  out += '\n';
}

// The JSON form: the header and the columns, then the rows.
std::string JsonHead(const Decoded& d, uint16_t structID) {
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
  return out + "\n  ],\n  \"rows\": [";
}

void AppendJsonRow(std::string& out, const std::vector<Cell>& row, bool first) {
  out += first ? "\n    [" : ",\n    [";
  for (size_t i = 0; i < row.size(); ++i) {
    if (i) out += ", ";
    AppendJsonString(out, row[i].data, row[i].size);
  }
  out += ']';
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
  const bool fromStdin = options.input == "-";
  const std::string name = fromStdin ? std::string("standard input") : options.input;
  // Standard input is held whole (it cannot be read twice); a file is read in pieces, twice,
  // unless it is written in UTF-8, which is converted whole.
  std::string whole;
  bool held = fromStdin;
  if (fromStdin) {
    whole = ReadInput(options.input);
  } else {
    RefuseDirectory(options.input);
    Utf8Pieces scan;
    InputPieces probe(options.input, nullptr);
    probe.ForEachPiece([&](const char* piece, size_t n) { scan.Add(piece, n); });
    if (scan.Valid() && scan.Wide()) {
      whole = ReadInput(options.input);
      held = true;
    }
  }
  if (held) RecogniseUtf8(whole, name);
  InputPieces source(options.input, held ? &whole : nullptr);

  const bool request = options.request || options.structID % 2 == 0;
  const tagQDSTRUCT_INFO* structure = dict->GetStructInfoNoMapping(options.structID);
  if (structure == nullptr)
    throw ToolError(Format("structure %u is not in %s", options.structID, options.dict.c_str()));
  Decoded d;
  d.answer = !request;
  d.columns = ReadColumns(*dict, options);

  // The first reading checks the whole capture, every cell decoded, before anything is shown,
  // and measures the table.
  const bool table = !options.csv && !options.json;
  std::vector<size_t> widths(d.columns.size(), 0);
  if (table) {
    Widen(widths, Headings(d));
    Widen(widths, Numbers(d));
  }
  // A refusal of the capture names it: "FILE: malformed message: ...".
  // (A refusal to read the file names it already.)
  auto named = [&name](const ToolError& e) {
    const std::string what = e.what();
    if (what.rfind("cannot read ", 0) == 0) return e;
    return ToolError(name + ": " + what, e.status());
  };
  try {
    ReadRows(source, *structure, request, d, !table, [&](const std::vector<Cell>& cells) {
      ++d.rows;
      for (size_t i = 0; i < cells.size(); ++i) {
        const size_t width = PrintableLength(cells[i].data, cells[i].size);
        if (width > widths[i]) widths[i] = width;
      }
    });
  } catch (const ToolError& e) {
    throw named(e);
  }

  // The second shows it, a row at a time.
  Emitter out(options.mode, options.json);
  const bool terminal = options.csv && OutputIsTerminal();
  size_t rows = 0;
  if (options.csv) out.Add(CsvHeading(d));
  if (options.json) out.Add(JsonHead(d, options.structID));
  if (table) {
    out.Add(TextHeader(d, options.structID));
    out.Add(TableLine(Headings(d), widths));
    out.Add(TableLine(Numbers(d), widths));
  }
  ReadRows(source, *structure, request, d, false, [&](const std::vector<Cell>& cells) {
    if (options.csv)
      AppendCsvRow(out.Text(), cells, terminal);
    else if (options.json)
      AppendJsonRow(out.Text(), cells, rows == 0);
    else
      AppendTableRow(out.Text(), cells, widths);
    out.Wrote();
    ++rows;
  });
  if (options.json) out.Add(rows == 0 ? "]\n}\n" : "\n  ]\n}\n");
  out.Flush();
  return 0;
}

}  // namespace qdtool
