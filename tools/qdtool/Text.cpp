// Text helpers of the tool: printable values, JSON strings, tables, number arguments, and the
// character sets of the user's texts (locale names, UTF-8 and GBK).
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Tool.h"
#include "dict/DictFileGrammar.h"

namespace qdtool {

// Turns bytes, numbers and tables into output text, and checks which character set a user's text
// is in before it becomes GBK. Refusals are worded through Format and thrown as ToolError.
// Utf8Pieces and InputToGbk both rest on FirstNonUtf8, and InputToGbk calls the platform's
// Utf8ToGbk only after that check has passed, since the conversion expects valid UTF-8. The free
// functions keep no state between calls; a Utf8Pieces object does, so its pieces must be added in
// order.
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // Measuring uses up args, so the pass that writes needs a copy of its own.
  va_copy(again, args);
  const int n = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    // One byte more than the text, for the zero vsnprintf ends with: "ab" gives n = 2, a size of
    // 3, then 2 again.
    out.resize(static_cast<size_t>(n) + 1);
    vsnprintf(&out[0], out.size(), format, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

void AppendPrintable(std::string& out, const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // Bytes from 0x80 up pass unchanged, and a GBK trail byte is neither below 0x40 nor 0x7F, so
    // no double-byte character is split by an escape.
    if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789ABCDEF";
      const char escaped[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
      out.append(escaped, 4);
    } else {
      out += static_cast<char>(c);
    }
  }
}

size_t PrintableLength(const char* bytes, size_t n) {
  size_t length = n;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    // An escape is four bytes in place of one. The test must stay the same as in AppendPrintable,
    // or widths computed from this length go wrong.
    if (c < 0x20 || c == 0x7F) length += 3;
  }
  return length;
}

std::string Printable(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendPrintable(out, bytes.data(), bytes.size());
  return out;
}

void AppendJsonString(std::string& out, const char* bytes, size_t n) {
  out += '"';
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += Format("\\u%04x", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

std::string JsonString(const std::string& bytes) {
  std::string out;
  AppendJsonString(out, bytes.data(), bytes.size());
  return out;
}

std::string Pad(const std::string& text, size_t width, bool right) {
  // A text that is too long is kept whole, never cut; returning here also keeps the unsigned
  // subtraction below from wrapping.
  if (text.size() >= width) return text;
  const std::string fill(width - text.size(), ' ');
  return right ? fill + text : text + fill;
}

std::string Table(const std::vector<std::vector<std::string>>& rows,
                  const std::vector<bool>& rightAligned) {
  std::vector<size_t> widths;
  for (const auto& row : rows)
    for (size_t i = 0; i < row.size(); ++i) {
      // Rows may differ in length: a column gets its width entry from the first row that reaches
      // it.
      if (widths.size() <= i) widths.push_back(0);
      if (row[i].size() > widths[i]) widths[i] = row[i].size();
    }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      // Columns beyond the end of rightAligned are left-aligned.
      const bool right = i < rightAligned.size() && rightAligned[i];
      if (i) line += "  ";
      line += Pad(row[i], widths[i], right);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

long long ParseNumber(const std::string& text, long long min, long long max,
                      const std::string& what) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size())
    throw ToolError(Format("%s: '%s' is no number", what.c_str(), text.c_str()));
  long long value = 0;
  for (; i < text.size(); ++i) {
    // Tested before the multiplication, so value can reach at most 1,000,000,000,009 and never
    // overflows; a longer number is refused here, before the range check.
    if (text[i] < '0' || text[i] > '9' || value > 100000000000LL)
      throw ToolError(Format("%s: '%s' is no number", what.c_str(), text.c_str()));
    value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  if (value < min || value > max)
    throw ToolError(Format("%s: %lld is out of range %lld to %lld", what.c_str(), value, min, max));
  return value;
}

std::vector<uint16_t> ParseFieldList(const std::string& text, const std::string& what) {
  std::vector<uint16_t> fields;
  size_t start = 0;
  // With <= an empty text, or one that ends in a comma, gives one last empty item; start then
  // passes the size and the loop ends.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string item = text.substr(start, comma - start);
    while (!item.empty() && item.front() == ' ') item.erase(item.begin());
    while (!item.empty() && item.back() == ' ') item.pop_back();
    // Empty items are skipped, so "10,,11" gives two fields and "" an empty list. The range keeps
    // the cast from losing bits; order and duplicates stay as given.
    if (!item.empty()) fields.push_back(static_cast<uint16_t>(ParseNumber(item, 1, 65535, what)));
    start = comma + 1;
  }
  return fields;
}

StructKind StructKindOf(uint16_t id) {
  if (id >= 4 && id % 2 == 0) return StructKind::kRequest;
  if (id >= 3 && id % 2 == 1) return StructKind::kAnswer;
  return StructKind::kOther;
}

const char* KindName(StructKind kind) {
  return kind == StructKind::kRequest  ? "request"
         : kind == StructKind::kAnswer ? "answer"
                                       : "other";
}

bool LocaleIsUtf8(const std::string& locale) {
  // The character set follows the '.' and ends at a '@' modifier: "zh_CN.UTF-8@pinyin".
  const size_t dot = locale.find('.');
  if (dot == std::string::npos) return false;
  std::string charset;
  for (size_t i = dot + 1; i < locale.size() && locale[i] != '@'; ++i) {
    char c = locale[i];
    // Case, '-' and '_' are dropped, so "UTF-8", "utf8" and "UTF_8" all compare equal.
    c = static_cast<char>(vz::LowerAscii(c));
    if (c != '-' && c != '_') charset += c;
  }
  return charset == "utf8";
}

// A name without a '.' counts as well: "zh_CN" is true here but false in LocaleIsUtf8.
bool LocaleNamesCharset(const std::string& locale) {
  return !locale.empty() && locale != "C" && locale != "POSIX";
}

size_t FirstNonUtf8(const std::string& bytes) {
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    // least is the smallest code point that needs this length; a smaller result is an overlong
    // form.
    uint32_t cp = 0, least = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      length = 2, cp = c & 0x1Fu, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3, cp = c & 0x0Fu, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4, cp = c & 0x07u, least = 0x10000;
    } else {
      // A stray continuation byte, 0xC0 or 0xC1 (they could only lead overlong ASCII), or 0xF5 and
      // up (beyond U+10FFFF).
      return i;
    }
    if (n - i < length) return i;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char t = static_cast<unsigned char>(bytes[i + k]);
      if ((t & 0xC0) != 0x80) return i;
      cp = cp << 6 | (t & 0x3Fu);
    }
    // E0 80 AF decodes to 0x2F, below 0x800, and is refused as overlong; ED A0 80 decodes to the
    // surrogate 0xD800.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += length;
  }
  return std::string::npos;
}

size_t FirstNonGbk(const std::string& bytes) {
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The last condition catches a lead byte at the end of the text, before its trail byte is
    // read.
    if (c == 0x80 || c == 0xFF || i + 1 == n) return i;
    const unsigned char t = static_cast<unsigned char>(bytes[i + 1]);
    // Only the byte ranges are tested, not whether the pair has a character assigned.
    if (t < 0x40 || t == 0x7F || t == 0xFF) return i;
    i += 2;
  }
  return std::string::npos;
}

std::string CodePointAt(const std::string& utf8, size_t offset) {
  const unsigned char c = static_cast<unsigned char>(utf8[offset]);
  const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or four
  // bytes. E4 B8 AD gives 4, then 0x138, then 0x4E2D.
  uint32_t cp = length == 1 ? c : c & (0x7Fu >> length);
  for (size_t k = 1; k < length && offset + k < utf8.size(); ++k)
    cp = cp << 6 | (static_cast<unsigned char>(utf8[offset + k]) & 0x3Fu);
  return Format("U+%04X", static_cast<unsigned>(cp));
}

void Utf8Pieces::Add(const char* piece, size_t n) {
  if (!valid_) return;
  std::string bytes = carry_ + std::string(piece, n);
  carry_.clear();
  // In valid UTF-8 only the lead of a three- or four-byte character is 0xE0 or more, so the new
  // piece is enough: a carried lead was seen when it arrived.
  for (size_t i = 0; i < n && !wide_; ++i) wide_ = static_cast<unsigned char>(piece[i]) >= 0xE0;
  const size_t bad = FirstNonUtf8(bytes);
  if (bad == std::string::npos) return;
  // A lead byte near the end whose followers have not come yet.
  bool cut = bytes.size() - bad < 4 && static_cast<unsigned char>(bytes[bad]) >= 0xC2;
  // Everything after the lead must be a continuation byte. After a piece ending in E4 B8, those
  // two are carried, and AD at the start of the next completes the character. A wrong ending such
  // as E0 80 80 is carried too, but Valid is false meanwhile and the next byte settles it.
  for (size_t i = bad + 1; cut && i < bytes.size(); ++i)
    cut = (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80;
  if (cut)
    carry_ = bytes.substr(bad);
  else
    valid_ = false;
}

std::string InputToGbk(const std::string& text, InputEncoding encoding, const std::string& where,
                       bool* tookGbk, bool wholeIsUtf8) {
  // kAuto would pass through unconverted like kGbk, so the caller resolves it first.
  if (encoding != InputEncoding::kUtf8) return text;
  // ASCII is the same in both: most cells of a row file are numbers.
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return text;
  if (!wholeIsUtf8 || FirstNonUtf8(text) != std::string::npos) {
    const size_t notGbk = FirstNonGbk(text);
    if (notGbk != std::string::npos)
      throw ToolError(Format("%s: byte %zu (0x%02X) is neither UTF-8 nor GBK", where.c_str(),
                             notGbk + 1, static_cast<unsigned char>(text[notGbk])));
    // Set but never cleared here, so one flag can collect the answer over many cells.
    if (tookGbk != nullptr) *tookGbk = true;
    return text;
  }
  std::string gbk;
  size_t bad = 0;
  // The text is known to be valid UTF-8 by now, as Utf8ToGbk and CodePointAt require. Offsets
  // count from 0, the refusal's byte numbers from 1.
  if (!Utf8ToGbk(text, &gbk, &bad))
    throw ToolError(Format("%s: byte %zu: %s has no GBK form, which a message carries",
                           where.c_str(), bad + 1, CodePointAt(text, bad).c_str()));
  return gbk;
}

}  // namespace qdtool
