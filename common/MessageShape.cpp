// The shape check of a received message (common/MessageShape.h): one pass over the lines, each
// line one pass over its items, then the bytes after the text; and the refusal as one line.
#include "common/MessageShape.h"

#include <cstdarg>
#include <cstdio>

#include "codec/Escape.h"
#include "dict/QdDict.h"

namespace vz {

namespace {

constexpr uint32_t kMaxValue = 65535;  // lengths of values are 16-bit
// The header's texts are read as zero-terminated texts into a size of 16 bits that counts the
// terminator, so one byte less of them can be read whole.
constexpr uint32_t kMaxHeaderText = kMaxValue - 1;
constexpr uint32_t kHeaderItems = 5;
constexpr uint32_t kReturnNumberColumn = 0, kTotalColumn = 2, kNextPageColumn = 4;

// One check of one text. The text ends at its first zero byte or at the length, whichever
// comes first; every step reads through End and never past the length.
class ShapeScan {
 public:
  ShapeScan(const char* text, uint32_t length, const tagQDSTRUCT_INFO& structure, MessageKind kind)
      : text_(text), length_(length), structure_(structure), kind_(kind) {
    shape_.structID = structure.wStructID;
    shape_.kind = kind;
  }

  MessageShape Run() {
    if (End(0)) {
      // An empty text followed by bytes is named by those bytes.
      if (TrailingBytes(0)) return Refused();
      Fail(ShapeFault::kEmpty, 0, 0, 0);
      return Refused();
    }
    uint32_t p = 0;
    for (uint32_t line = 0;; ++line) {
      if (line == 1 && kind_ == MessageKind::kRequest) {
        CountRequestLines(p);
        return Refused();
      }
      if (!CheckLine(line, p)) return Refused();
      shape_.lines = line + 1;
      if (End(p)) break;
      p += 2;  // CR LF
      if (End(p)) break;
    }
    if (TrailingBytes(p)) return Refused();  // p is the text's end
    return shape_;
  }

 private:
  bool End(uint32_t p) const { return p >= length_ || text_[p] == '\0'; }
  unsigned char At(uint32_t p) const { return static_cast<unsigned char>(text_[p]); }
  bool LineEnd(uint32_t p) const { return At(p) == '\r' && p + 1 < length_ && At(p + 1) == '\n'; }

  bool Fail(ShapeFault fault, uint32_t line, uint32_t column, uint32_t offset) {
    shape_.fault = fault;
    shape_.line = line;
    shape_.column = column;
    shape_.offset = offset;
    return false;
  }

  MessageShape Refused() {
    shape_.hint = HintOf();
    return shape_;
  }

  // Whether the header item of that column is a number, read as its digits rather than as
  // escape code: a backslash there is refused by the number's own rule.
  bool NumberColumn(bool header, uint32_t column) const {
    return header && (column == kReturnNumberColumn || column == kTotalColumn);
  }

  // Checks line `line`, which begins at p, and leaves p at its CR LF or at the text's end.
  bool CheckLine(uint32_t line, uint32_t& p) {
    const bool header = kind_ == MessageKind::kAnswer && line == 0;
    const uint32_t expected = header ? kHeaderItems : structure_.wFieldNum;
    const uint32_t start = p;
    const uint32_t most = header ? kMaxHeaderText : kMaxValue;
    uint32_t column = 0, value = 0;
    uint32_t bars[kHeaderItems] = {0, 0, 0, 0, 0};  // the closing "|" of each header item
    for (; !End(p) && !LineEnd(p); ++p) {
      const unsigned char c = At(p);
      if (c < 0x10) return Fail(ShapeFault::kControlByte, line, column, p);
      if (c == '|') {
        if (header && column < kHeaderItems) bars[column] = p;
        ++column;
        value = 0;
        continue;
      }
      // A line too long is only counted to its end; a number is checked by its digits.
      if (column >= expected || NumberColumn(header, column)) continue;
      if (c == '\\') {
        if (End(p + 1) || g_UnescapeTable[At(p + 1)] == 0xFF) {
          shape_.field = header ? 0 : structure_.pwFieldID[column];
          return Fail(ShapeFault::kBadEscape, line, column, p);
        }
        ++p;  // the escape letter: the pair stands for one byte
      }
      if (++value > most) return Fail(ShapeFault::kValueTooLong, line, column, p);
    }
    if (End(p) && p > start && At(p - 1) != '|')
      return Fail(ShapeFault::kUnclosedItem, line, column, p);
    if (column != expected) {
      shape_.expected = expected;
      return Fail(ShapeFault::kItemCount, line, column, p);
    }
    return !header || CheckHeader(bars);
  }

  // The return header's numbers and its next-page marker; its five items are there.
  bool CheckHeader(const uint32_t (&bars)[kHeaderItems]) {
    auto from = [&bars](uint32_t column) { return column == 0 ? 0 : bars[column - 1] + 1; };
    if (!CheckNumber(kReturnNumberColumn, from(kReturnNumberColumn), bars[kReturnNumberColumn]))
      return false;
    if (!CheckNumber(kTotalColumn, from(kTotalColumn), bars[kTotalColumn])) return false;
    const uint32_t page = from(kNextPageColumn);
    if (page < bars[kNextPageColumn] && At(page) != 'P')
      return Fail(ShapeFault::kNextPageMarker, 0, kNextPageColumn, page);
    return true;
  }

  // A signed 32-bit decimal: an optional "-", then one or more digits, nothing else.
  bool CheckNumber(uint32_t column, uint32_t from, uint32_t to) {
    const bool negative = from < to && At(from) == '-';
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    uint32_t p = negative ? from + 1 : from;
    if (p == to) return Fail(ShapeFault::kNumberEmpty, 0, column, from);
    int64_t value = 0;
    for (; p < to; ++p) {
      if (At(p) < '0' || At(p) > '9') return Fail(ShapeFault::kNotANumber, 0, column, p);
      value = value * 10 + (At(p) - '0');
      if (value > limit) return Fail(ShapeFault::kNumberTooWide, 0, column, p);
    }
    return true;
  }

  // A request's second line begins at p: the refusal counts all of the text's lines.
  void CountRequestLines(uint32_t p) {
    Fail(ShapeFault::kRequestLines, 1, 0, p);
    uint32_t lines = 1;
    bool open = false;  // a line has begun after the last CR LF
    for (; !End(p); ++p) {
      if (LineEnd(p)) {
        ++lines;
        open = false;
        ++p;
      } else {
        open = true;
      }
    }
    shape_.lines = lines + (open ? 1 : 0);
  }

  // Refuses a byte other than zero at or after the text's terminating zero at end.
  bool TrailingBytes(uint32_t end) {
    shape_.textLength = end;
    for (uint32_t p = end; p < length_; ++p)
      if (At(p) != 0) {
        const uint32_t line = shape_.lines ? shape_.lines - 1 : 0;
        Fail(ShapeFault::kAfterZero, line, 0, p);
        return true;
      }
    return false;
  }

  // Over the whole length, zero bytes or not: how the line ends went wrong, if they did.
  LineEndHint HintOf() const {
    for (uint32_t p = 0; p < length_; ++p)
      if (At(p) == '\n' && (p == 0 || At(p - 1) != '\r'))
        return p + 1 == length_ ? LineEndHint::kLfAfterLast : LineEndHint::kLfOnly;
    const uint32_t n = length_;
    if (n >= 4 && At(n - 4) == '\r' && At(n - 3) == '\n' && At(n - 2) == '\r' && At(n - 1) == '\n')
      return LineEndHint::kEmptyLineAfterLast;
    return LineEndHint::kNone;
  }

  const char* text_;
  uint32_t length_;
  const tagQDSTRUCT_INFO& structure_;
  MessageKind kind_;
  MessageShape shape_;
};

// A line built into the caller's buffer: what does not fit is counted, not written.
class RefusalLine {
 public:
  RefusalLine(char* out, uint32_t size) : out_(out), size_(size) {}

  void Add(const char* s) {
    for (; *s; ++s) Put(*s);
  }
  void Addf(const char* format, ...)
#if defined(__MINGW32__)
      __attribute__((format(gnu_printf, 2, 3)))
#elif defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
  {
    char piece[128];
    va_list args;
    va_start(args, format);
    vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    Add(piece);
  }
  // text[from, to) as it can stand in a line: bytes below 0x20 and 0x7F as \xNN.
  void Quote(const char* text, uint32_t from, uint32_t to) {
    for (uint32_t p = from; p < to; ++p) {
      const unsigned char c = static_cast<unsigned char>(text[p]);
      if (c < 0x20 || c == 0x7F)
        Addf("\\x%02X", c);
      else
        Put(static_cast<char>(c));
    }
  }
  uint32_t Finish() {
    if (size_ > 0) out_[used_ < size_ ? used_ : size_ - 1] = '\0';
    return used_;
  }

 private:
  void Put(char c) {
    if (used_ + 1 < size_) out_[used_] = c;
    ++used_;
  }

  char* out_;
  uint32_t size_;
  uint32_t used_ = 0;
};

// The header item that holds offset, from just after the "|" before it (line 0 begins the
// text) to its own "|", quoted between before and after.
void QuoteHeaderItem(const char* text, uint32_t length, uint32_t offset, const char* before,
                     const char* after, RefusalLine& line) {
  uint32_t from = offset, to = offset;
  while (from > 0 && text[from - 1] != '|') --from;
  while (to < length && text[to] != '|') ++to;
  line.Add(before);
  line.Quote(text, from, to);
  line.Add(after);
}

const char* NumberName(uint32_t column) {
  return column == kReturnNumberColumn ? "return number" : "total";
}

void AddReason(const MessageShape& s, const char* text, uint32_t length, RefusalLine& line) {
  const bool header = s.kind == MessageKind::kAnswer && s.line == 0;
  switch (s.fault) {
    case ShapeFault::kNone:
      return;
    case ShapeFault::kEmpty:
      line.Add("it is empty");
      return;
    case ShapeFault::kAfterZero:
      line.Addf("byte 0x%02X at offset %u follows the text's terminating zero at %u",
                static_cast<unsigned char>(text[s.offset]), s.offset, s.textLength);
      return;
    case ShapeFault::kControlByte:
      line.Addf("line %u holds the control byte 0x%02X at offset %u", s.line,
                static_cast<unsigned char>(text[s.offset]), s.offset);
      return;
    case ShapeFault::kUnclosedItem:
      line.Addf("line %u ends inside an item (no closing \"|\")", s.line);
      return;
    case ShapeFault::kValueTooLong:
      if (header) {
        line.Addf("header item %u holds more than %u bytes, the most a header text can hold",
                  s.column, kMaxHeaderText);
        return;
      }
      line.Addf("line %u, item %u holds more than %u bytes, the most an item value can hold",
                s.line, s.column, kMaxValue);
      return;
    case ShapeFault::kBadEscape:
      if (header)
        line.Addf("header item %u cannot be read", s.column);
      else
        line.Addf("line %u, field %u: the item cannot be read (invalid escape code)", s.line,
                  s.field);
      return;
    case ShapeFault::kItemCount:
      line.Addf("line %u has %u items, ", s.line, s.column);
      if (header)
        line.Add("a return header");
      else
        line.Addf("structure %u", s.structID);
      line.Addf(" has %u", s.expected);
      return;
    case ShapeFault::kRequestLines:
      line.Addf("a request is one line, this one has %u", s.lines);
      return;
    case ShapeFault::kNumberEmpty:
      line.Addf("the header's %s is empty", NumberName(s.column));
      return;
    case ShapeFault::kNotANumber:
      line.Addf("the header's %s ", NumberName(s.column));
      QuoteHeaderItem(text, length, s.offset, "\"", "\" is no number", line);
      return;
    case ShapeFault::kNumberTooWide:
      line.Addf("the header's %s ", NumberName(s.column));
      QuoteHeaderItem(text, length, s.offset, "", " is beyond 32 bits", line);
      return;
    case ShapeFault::kNextPageMarker:
      line.Add("the next-page field ");
      QuoteHeaderItem(text, length, s.offset, "\"", "\" does not begin with P", line);
      return;
  }
}

const char* HintText(LineEndHint hint) {
  switch (hint) {
    case LineEndHint::kNone:
      break;
    case LineEndHint::kLfOnly:
      return " (hint: its lines end in LF only; a message's lines end in CR LF)";
    case LineEndHint::kLfAfterLast:
      return " (hint: the file ends with a line break (LF) after its last \"|\"; a message's "
             "lines end in CR LF and nothing follows the last one)";
    case LineEndHint::kEmptyLineAfterLast:
      return " (hint: the file ends with an empty line (CR LF) after its last line; nothing "
             "follows the CR LF of a message's last line)";
  }
  return "";
}

}  // namespace

MessageShape CheckMessageShape(const char* text, uint32_t length, const tagQDSTRUCT_INFO& structure,
                               MessageKind kind) {
  return ShapeScan(text, length, structure, kind).Run();
}

uint32_t DescribeMessageShape(const MessageShape& shape, const char* text, uint32_t length,
                              char* out, uint32_t size) {
  RefusalLine line(out, size);
  if (shape.fault != ShapeFault::kNone) {
    line.Add("malformed message: ");
    AddReason(shape, text, length, line);
    line.Add(HintText(shape.hint));
  }
  return line.Finish();
}

}  // namespace vz
