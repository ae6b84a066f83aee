// msg encode (a request by field number) and msg answer (rows from CSV, then the return header).
//
// A request, and the return header of an answer, are written into a buffer that grows when the
// library reports that the text did not fit (fatal error 1, 4 or 7); the rows of an answer go
// through a buffer of a batch of rows at a time, after the header, so that memory does not grow
// with them. The text is written without its terminating zero byte: the file is the text a peer
// receives, and readers never need the zero.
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

// RFC 4180 records, read in pieces: fields separated by commas, quoted with '"' (doubled
// inside), lines ended by CRLF or LF. Bytes are taken as they are (GBK stays GBK). A record
// (and a byte whose meaning the next byte decides: a quote in a quoted field, a CR) may straddle
// two pieces; only the record being read is held.
class CsvRecords {
 public:
  explicit CsvRecords(const std::string& path) : path_(path) {}

  // Calls record(cells, count) for every record that the bytes complete: cells[0, count).
  template <class Record>
  void Feed(const char* bytes, size_t n, Record record) {
    for (size_t i = 0; i < n; ++i) {
      const char c = bytes[i];
      if (quoteSeen_) {
        // A quote in a quoted field: doubled, it stands for itself; else it closed the field.
        quoteSeen_ = false;
        if (c == '"') {
          Field() += '"';
          prev_ = c;
          continue;
        }
        quoted_ = false;
      }
      if (crSeen_) {
        crSeen_ = false;
        if (c == '\n') {
          EndRecord(record);
          prev_ = c;
          continue;
        }
        Plain('\r');
        prev_ = '\r';
      }
      if (quoted_) {
        if (c == '"') {
          quoteSeen_ = true;
        } else {
          if (c == '\n') ++line_;
          Field() += c;
        }
      } else if (c == '"' && Field().empty() && !fieldStarted_) {
        quoted_ = true;
        fieldStarted_ = true;
      } else if (c == ',') {
        EndField();
      } else if (c == '\n') {
        EndRecord(record);
      } else if (c == '\r') {
        crSeen_ = true;
        continue;  // the CR is not yet the previous byte of a field
      } else {
        Plain(c);
      }
      prev_ = c;
    }
  }

  // The input has ended: its last record, when it has one without a line end.
  template <class Record>
  void Finish(Record record) {
    if (quoteSeen_) {
      quoteSeen_ = false;
      quoted_ = false;
    }
    if (crSeen_) {
      crSeen_ = false;
      Plain('\r');
    }
    if (quoted_)
      throw ToolError(Format("%s:%zu: a quoted field is not closed", path_.c_str(), line_));
    if (fieldStarted_ || used_ > 0) {
      EndField();
      record(cells_, used_);
      used_ = 0;
    }
  }

 private:
  std::string& Field() {
    if (used_ == cells_.size()) cells_.emplace_back();
    return cells_[used_];
  }
  // A byte of an unquoted stretch of a field.
  void Plain(char c) {
    if (fieldStarted_ && Field().empty() && prev_ == '"')
      throw ToolError(Format("%s:%zu: text after a closing quote", path_.c_str(), line_));
    Field() += c;
    fieldStarted_ = true;
  }
  void EndField() {
    Field();
    ++used_;
    if (used_ < cells_.size()) cells_[used_].clear();
    fieldStarted_ = false;
  }
  template <class Record>
  void EndRecord(Record& record) {
    EndField();
    record(cells_, used_);
    used_ = 0;
    if (!cells_.empty()) cells_[0].clear();
    ++line_;
  }

  std::string path_;
  std::vector<std::string> cells_;  // the record's cells so far: [0, used_), and the one begun
  size_t used_ = 0;
  bool quoted_ = false, fieldStarted_ = false;
  bool quoteSeen_ = false, crSeen_ = false;
  char prev_ = 0;
  size_t line_ = 1;
};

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
//
// The file is read twice, in pieces, so that memory does not grow with the rows: the first
// reading checks every row (and counts them, for the header, which goes in front of them), the
// second writes them; nothing is written before the whole file is found good. Standard input,
// which cannot be read twice, is held whole.
class AnswerRows {
 public:
  AnswerRows(const MsgAnswerOptions& o, CQdDict2& dict, Input& input)
      : o_(o), dict_(dict), input_(input) {
    if (o.rows == "-")
      whole_ = ReadInput(o.rows);
    else
      RefuseDirectory(o.rows);
    pieces_.reset(new InputPieces(o.rows, o.rows == "-" ? &whole_ : nullptr));
    // The file is one text: when it is not UTF-8 as a whole, it is GBK in every cell. Only a
    // reading of UTF-8 asks.
    if (ResolveInput(o.input) == InputEncoding::kUtf8) {
      Utf8Pieces scan;
      pieces_->ForEachPiece([&](const char* piece, size_t n) { scan.Add(piece, n); });
      rowsUtf8_ = scan.Valid();
    }
  }

  // The first reading: every row checked, and counted. Refuses the first fault.
  void Check() {
    Read([&](size_t r, std::vector<std::string>& cells) {
      rows_ = r;
      for (size_t c = 0; c < headings_.size(); ++c) Cell(r, c, cells[c], true);
    });
    if (headings_.empty()) throw ToolError(o_.rows + ": no heading line of field numbers");
    // A reader counts lines in 16 bits: rows past 65,535 are in the text but out of its reach.
    if (rows_ > 65535) {
      if (!o_.force)
        throw ToolError(
            Format("%s holds %zu rows; a reader's line count reaches 65,535 "
                   "(--force writes them all)",
                   o_.rows.c_str(), rows_));
      Notice(Format("warning: %zu rows written; a reader's line count reaches only 65,535 of them",
                    rows_));
    }
  }
  size_t Rows() const { return rows_; }

  // The second reading: the rows in the dictionary's column order (a field the heading does not
  // name is empty), written through a message in batches of about 1 MiB to out.
  void Write(OutputWriter& out);

 private:
  // Calls row(r, cells) for row r of the file (from 1), its cells as many as the heading's
  // (refused otherwise); the heading line is read by the first reading.
  template <class Row>
  void Read(Row row) {
    CsvRecords csv(o_.rows);
    size_t r = 0;
    auto record = [&](std::vector<std::string>& cells, size_t count) {
      if (r == 0) {
        if (headings_.empty()) Headings(cells, count);
      } else if (count != headings_.size()) {
        throw ToolError(Format("%s: row %zu has %zu values, the heading names %zu fields",
                               o_.rows.c_str(), r, count, headings_.size()));
      } else {
        row(r, cells);
      }
      ++r;
    };
    pieces_->ForEachPiece([&](const char* piece, size_t n) { csv.Feed(piece, n, record); });
    csv.Finish(record);
  }

  // The heading line: cells[0, count), each a field of the structure.
  void Headings(const std::vector<std::string>& cells, size_t count);

  // Cell c of row r as the GBK bytes written, in place; the first reading checks what the
  // library may still refuse of a coded or digit-coded value.
  void Cell(size_t r, size_t c, std::string& cell, bool check) {
    // The place of a cell is worded only for its refusal: a capture has millions of cells.
    auto where = [&] {
      return Format("%s: row %zu, column %zu (field %u)", o_.rows.c_str(), r, c + 1, headings_[c]);
    };
    cell = input_.Converted(cell, where, o_.rows, rowsUtf8_);
    if (!check) return;
    if (cell.size() > 65535)
      throw ToolError(Format("%s: %zu bytes, more than the 65,535 an item holds", where().c_str(),
                             cell.size()));
    if (digits_[c]) RefuseZeroByte(cell, where(), "the digit code");
    if (digits_[c] || coded_[c]) Try(cell, digits_[c], coded_[c]);
  }

  // A coded or digit-coded value written alone: refused as the answer would be.
  void Try(const std::string& value, bool digits, bool coded);

  const MsgAnswerOptions& o_;
  CQdDict2& dict_;
  Input& input_;
  std::string whole_;  // standard input
  std::unique_ptr<InputPieces> pieces_;
  bool rowsUtf8_ = true;
  std::vector<uint16_t> headings_;
  std::vector<bool> digits_, coded_;  // by heading
  size_t rows_ = 0;
  std::vector<char> scratch_;  // Try's message
};

void AnswerRows::Headings(const std::vector<std::string>& cells, size_t count) {
  for (size_t c = 0; c < count; ++c)
    headings_.push_back(
        static_cast<uint16_t>(ParseNumber(cells[c], 1, 65535, o_.rows + ": heading")));
  CheckColumns(dict_, o_.structID, headings_, (o_.rows + ": heading").c_str());
  for (uint16_t h : headings_) {
    digits_.push_back(Listed(o_.digits, h));
    coded_.push_back(Listed(o_.coded, h));
  }
}

void AnswerRows::Try(const std::string& value, bool digits, bool coded) {
  // Room for the coded form of the longest value: the block, Base64 and the escape code.
  const size_t room = 4 * value.size() + 1024;
  if (scratch_.size() < room) scratch_.assign(room, '\0');
  CQdCommon m(&dict_);
  if (m.CreateStruct(o_.structID, scratch_.data(), static_cast<uint32_t>(scratch_.size())) != 0)
    throw ToolError(Format("the library cannot bind structure %u", o_.structID));
  m.InitBuffer();
  if (digits)
    m.AddItemValue4X(value.c_str(), 1);
  else
    m.AddItemBinaryValue(reinterpret_cast<const unsigned char*>(value.data()),
                         static_cast<uint16_t>(value.size()), coded ? 1 : 0, coded ? 1 : 0);
  if (m.GetLastFatalError() != 0)
    throw ToolError(Format("the library refused the answer (error %u)", m.GetLastFatalError()));
}

void AnswerRows::Write(OutputWriter& out) {
  struct Column {
    size_t cell;  // the CSV cell of its field, or npos
    bool digits;
    int coded;
  };
  std::vector<Column> columns;
  const uint16_t count = dict_.GetFieldNumNoMapping(o_.structID);
  for (uint16_t c = 0; c < count; ++c) {
    const uint16_t field = dict_.GetFieldIDNoMapping(o_.structID, c);
    const auto at = std::find(headings_.begin(), headings_.end(), field);
    columns.push_back(
        {at == headings_.end() ? std::string::npos : static_cast<size_t>(at - headings_.begin()),
         Listed(o_.digits, field), Listed(o_.coded, field) ? 1 : 0});
  }
  // A batch of rows is written into buffer, then passed on. A row goes into the batch only when
  // the room left holds its longest form (each byte escaped, or coded: under four bytes a byte),
  // so that no write into the message is refused for its room.
  constexpr size_t kBatch = 1u << 20;
  std::vector<char> buffer(kBatch, '\0');
  CQdCommon m(&dict_);
  size_t used = 0;  // of the batch
  auto bind = [&] {
    if (m.CreateStruct(o_.structID, buffer.data(), static_cast<uint32_t>(buffer.size())) != 0)
      throw ToolError(Format("the library cannot bind structure %u", o_.structID));
    m.InitBuffer();
    used = 0;
  };
  auto flush = [&] {
    const std::string text = Text(m);
    out.Write(text.data(), text.size());
    bind();
  };
  bind();
  static const std::string kEmpty;
  // The second reading takes the cells the first one checked: a file changed in between (rows
  // added, a cell grown past what an item holds) is refused, never written cut or miscounted.
  auto changed = [&] { return ToolError(Format("%s changed while it was read", o_.rows.c_str())); };
  size_t seen = 0;
  Read([&](size_t r, std::vector<std::string>& cells) {
    if (++seen > rows_) throw changed();
    size_t most = 2;  // CR LF
    for (size_t c = 0; c < headings_.size(); ++c) {
      Cell(r, c, cells[c], false);
      if (cells[c].size() > 65535) throw changed();
      most += 4 * cells[c].size() + 64;
    }
    most += 64 * columns.size();
    if (used + most >= buffer.size()) {
      if (used > 0) flush();
      if (most >= buffer.size()) {
        buffer.assign(most + 1, '\0');
        bind();
      }
    }
    for (const Column& col : columns) {
      const std::string& value = col.cell == std::string::npos ? kEmpty : cells[col.cell];
      if (col.digits)
        m.AddItemValue4X(value.c_str(), 1);
      else
        m.AddItemBinaryValue(reinterpret_cast<const unsigned char*>(value.data()),
                             static_cast<uint16_t>(value.size()), col.coded, col.coded);
    }
    m.AddLine();
    if (m.GetLastFatalError() != 0)
      throw ToolError(Format("the library refused the answer (error %u)", m.GetLastFatalError()));
    used = m.GetUsedBufferLen();
  });
  if (seen != rows_) throw changed();
  if (used > 0) flush();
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

}  // namespace

int MsgAnswer(const MsgAnswerOptions& o) {
  std::unique_ptr<CQdDict2> dict = LoadForWriting(o.dict, o.structID, o.coded, o.digits);
  WarnKind(o.structID, true);
  Input input(o.input);
  AnswerRows rows(o, *dict, input);
  rows.Check();
  const std::string messageFrom = o.messageFromFile.empty() ? "--message" : o.messageFromFile;
  const std::string message =
      o.hasMessage ? input(o.message, messageFrom, messageFrom) : std::string();
  RefuseZeroByte(message, messageFrom, "the return message");
  const std::string nextPage =
      o.hasNextPage ? input(o.nextPage, "--next-page", "--next-page") : std::string();
  CQdCookies cookies;
  ReadAnswerCookies(o, input, cookies);

  // The return header alone, written first: the rows follow it.
  std::string header;
  for (uint32_t size = kFirstBuffer; header.empty(); size <<= 1) {
    if (size > kLastBuffer) throw ToolError("the answer does not fit into 256 MiB");
    std::vector<char> buffer(size, '\0');
    CQdCommon m(dict.get());
    if (m.CreateStruct(o.structID, buffer.data(), size) != 0)
      throw ToolError(Format("the library cannot bind structure %u", o.structID));
    m.InitBuffer();
    const int32_t total = o.hasTotal ? o.total : static_cast<int32_t>(rows.Rows());
    const int ok = m.SetReturn2(o.returnNo, o.hasMessage ? message.c_str() : nullptr, total,
                                &cookies, o.hasNextPage ? nextPage.c_str() : nullptr);
    if (ok != 1) {
      if (DidNotFit(m.GetLastFatalError())) continue;
      throw ToolError(Format("the library refused the answer (error %u)", m.GetLastFatalError()));
    }
    header = Text(m);
  }
  OutputWriter out(o.out);
  out.Write(header.data(), header.size());
  rows.Write(out);
  out.Finish();
  input.Report();
  return 0;
}

}  // namespace qdtool
