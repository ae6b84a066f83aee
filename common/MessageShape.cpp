// The refusal of a received message's shape as one line (common/MessageShape.h); the check
// itself is the reader's (common/MessageReader.cpp), over the whole text as one piece.
#include "common/MessageShape.h"

#include <cstdarg>
#include <cstdio>

#include "common/MessageReader.h"
#include "common/MessageRefusal.h"

namespace vz {

namespace {

constexpr uint32_t kReturnNumberColumn = 0;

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

// The header item that holds at, an offset within line[0, n) (the return header), from just
// after the "|" before it to its own "|", quoted between before and after.
void QuoteHeaderItem(const char* line, uint32_t n, uint32_t at, const char* before,
                     const char* after, RefusalLine& out) {
  uint32_t from = at < n ? at : n, to = from;
  while (from > 0 && line[from - 1] != '|') --from;
  while (to < n && line[to] != '|') ++to;
  out.Add(before);
  out.Quote(line, from, to);
  out.Add(after);
}

const char* NumberName(uint32_t column) {
  return column == kReturnNumberColumn ? "return number" : "total";
}

// The reason of fault s; line[0, n) is the faulty line, which begins at lineOffset of the
// text (its quotes are left out when it is not at hand).
void AddReason(const MessageShape& s, const char* text, uint32_t n, uint64_t lineOffset,
               RefusalLine& line) {
  const uint32_t at = s.offset >= lineOffset ? static_cast<uint32_t>(s.offset - lineOffset) : 0;
  const bool header = s.kind == MessageKind::kAnswer && s.line == 0;
  switch (s.fault) {
    case ShapeFault::kNone:
      return;
    case ShapeFault::kEmpty:
      line.Add("it is empty");
      return;
    case ShapeFault::kAfterZero:
      line.Addf("byte 0x%02X at offset %u follows the text's terminating zero at %u", s.byte,
                s.offset, s.textLength);
      return;
    case ShapeFault::kControlByte:
      line.Addf("line %u holds the control byte 0x%02X at offset %u", s.line, s.byte, s.offset);
      return;
    case ShapeFault::kUnclosedItem:
      line.Addf("line %u ends inside an item (no closing \"|\")", s.line);
      return;
    case ShapeFault::kValueTooLong:
      if (header) {
        line.Addf("header item %u holds more than %u bytes, the most a header text can hold",
                  s.column, vz::kMaxHeaderText);
        return;
      }
      line.Addf("line %u, item %u holds more than %u bytes, the most an item value can hold",
                s.line, s.column, vz::kMaxItemValue);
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
      QuoteHeaderItem(text, n, at, "\"", "\" is no number", line);
      return;
    case ShapeFault::kNumberTooWide:
      line.Addf("the header's %s ", NumberName(s.column));
      QuoteHeaderItem(text, n, at, "", " is beyond 32 bits", line);
      return;
    case ShapeFault::kNextPageMarker:
      line.Add("the next-page field ");
      QuoteHeaderItem(text, n, at, "\"", "\" does not begin with P", line);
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

uint32_t DescribeFault(const MessageShape& shape, const char* line, uint32_t lineLength,
                       uint64_t lineOffset, char* out, uint32_t size) {
  RefusalLine text(out, size);
  if (shape.fault != ShapeFault::kNone) {
    text.Add("malformed message: ");
    AddReason(shape, line, lineLength, lineOffset, text);
    text.Add(HintText(shape.hint));
  }
  return text.Finish();
}

uint32_t DescribeMessageShape(const MessageShape& shape, const char* text, uint32_t length,
                              char* out, uint32_t size) {
  // The faulty line: from just after the CR LF before the fault's offset to its own CR LF.
  uint32_t from = shape.offset < length ? shape.offset : length, to = from;
  while (from > 0 && !(from >= 2 && text[from - 2] == '\r' && text[from - 1] == '\n')) --from;
  while (to < length && text[to] != '\0' &&
         !(text[to] == '\r' && to + 1 < length && text[to + 1] == '\n'))
    ++to;
  return DescribeFault(shape, text + from, to - from, from, out, size);
}

}  // namespace vz
