// codec: the escape code, Base64 and the library cipher over standard input and output.
//
// The library keeps its codecs internal; they are reached here through the coded forms of a
// CQdCommon item, which is exactly what travels in messages: an item written with the Base64
// flag holds the Base64 text, one written with the encipher flag holds the enciphered block. An
// item carries at most 65535 bytes, so longer inputs go in pieces whose coded forms concatenate
// to the coded form of the whole (escape and Base64), or, for the cipher, in pieces of 65526
// value bytes, each its own 65528-byte block: input of up to 65526 bytes is one block, exactly
// the enciphered form of an item.
#include <cstring>
#include <string>
#include <vector>

#include "Tool.h"

namespace qdtool {

namespace {

constexpr size_t kEscapePiece = 32768;
constexpr size_t kBase64Piece = 48000;       // a multiple of 3
constexpr size_t kBase64TextPiece = 64000;   // a multiple of 4
constexpr size_t kCipherValuePiece = 65526;  // the longest value an enciphered block carries
constexpr size_t kCipherBlockPiece = 65528;  // its block

// Appends bytes as one item with the given flags and returns the item's text (without its "|").
std::string WriteItem(const char* data, size_t length, int encipher, int base64) {
  const size_t size = 2 * (length + 16) + 16 + (base64 ? length * 4 / 3 * 2 : 0);
  std::vector<char> buffer(size, '\0');
  CQdCommon message;
  if (message.CreateNoDict(buffer.data(), static_cast<uint32_t>(size)) != 0)
    throw ToolError("the library refused a message buffer");
  if (message.AddItemBinaryValue(reinterpret_cast<const unsigned char*>(data),
                                 static_cast<uint16_t>(length), encipher, base64) != 1)
    throw ToolError(
        Format("the library refused to code the value (error %u)", message.GetLastFatalError()));
  const uint32_t used = message.GetUsedBufferLen();  // text, "|" and zero
  return std::string(buffer.data(), used >= 2 ? used - 2 : 0);
}

// Reads the one item whose escaped text is given, undoing the flags. False when the library
// cannot read it.
bool ReadItem(const std::string& itemText, int encipher, int base64, std::string* value) {
  std::vector<char> buffer(itemText.begin(), itemText.end());
  buffer.push_back('|');
  buffer.push_back('\0');
  CQdCommon message;
  if (message.CreateNoDict(buffer.data(), static_cast<uint32_t>(buffer.size())) != 0) return false;
  std::vector<unsigned char> out(65535);
  uint16_t length = 0;
  if (message.GetItemBinaryValue(0, 65535, out.data(), &length, encipher, base64, 0) != 1)
    return false;
  value->assign(reinterpret_cast<const char*>(out.data()), length);
  return true;
}

std::string StripLineEnd(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

std::string Base64Bytes(const std::string& bytes) {
  std::string out;
  for (size_t pos = 0; pos < bytes.size(); pos += kBase64Piece)
    out += WriteItem(bytes.data() + pos, std::min(kBase64Piece, bytes.size() - pos), 0, 1);
  return out;
}

std::string Unbase64Text(const std::string& input) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
  std::string text;
  for (size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '\0' || std::strchr(kAlphabet, c) == nullptr)
      throw ToolError(
          Format("not Base64: byte 0x%02X at offset %zu", static_cast<unsigned char>(c), i));
    text += c;
  }
  if (text.size() % 4 != 0)
    throw ToolError(Format("not Base64: %zu characters, not a multiple of 4", text.size()));
  std::string out;
  for (size_t pos = 0; pos < text.size(); pos += kBase64TextPiece) {
    std::string piece;
    if (!ReadItem(text.substr(pos, kBase64TextPiece), 0, 1, &piece))
      throw ToolError(Format("not Base64: the group at character %zu cannot be decoded", pos));
    out += piece;
  }
  return out;
}

std::string Encipher(const std::string& bytes) {
  std::string out;
  size_t pos = 0;
  do {
    const size_t n = std::min(kCipherValuePiece, bytes.size() - pos);
    std::string block;
    if (!ReadItem(WriteItem(bytes.data() + pos, n, 1, 0), 0, 0, &block))
      throw ToolError("the library cannot read back its enciphered block");
    out += block;
    pos += n;
  } while (pos < bytes.size());
  return out;
}

std::string Decipher(const std::string& bytes) {
  if (bytes.empty() || bytes.size() % 8 != 0)
    throw ToolError(
        Format("not an enciphered value: %zu bytes, not a nonzero multiple of 8", bytes.size()));
  std::string out;
  for (size_t pos = 0; pos < bytes.size(); pos += kCipherBlockPiece) {
    const size_t n = std::min(kCipherBlockPiece, bytes.size() - pos);
    std::string value;
    if (!ReadItem(WriteItem(bytes.data() + pos, n, 0, 0), 1, 0, &value))
      throw ToolError(
          Format("the block at offset %zu was not enciphered with this library's key", pos));
    out += value;
  }
  return out;
}

}  // namespace

std::string EscapeBytes(const std::string& bytes) {
  std::string out;
  for (size_t pos = 0; pos < bytes.size(); pos += kEscapePiece)
    out += WriteItem(bytes.data() + pos, std::min(kEscapePiece, bytes.size() - pos), 0, 0);
  return out;
}

std::string UnescapeText(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x10 || c == '|')
      throw ToolError(Format("not escape code: byte 0x%02X at offset %zu", c, i));
  }
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = std::min(pos + 60000, text.size());
    // Never cut an escape pair: the piece ends after an even run of backslashes.
    size_t backslashes = 0;
    for (size_t k = end; k > pos && text[k - 1] == '\\'; --k) ++backslashes;
    if (backslashes % 2 == 1 && end < text.size()) ++end;
    std::string piece;
    if (!ReadItem(text.substr(pos, end - pos), 0, 0, &piece)) {
      size_t bad = pos;
      while (bad < end) {
        if (text[bad] == '\\') {
          if (bad + 1 >= end || !std::strchr("012345678tnbcerfs\\", text[bad + 1])) break;
          ++bad;
        }
        ++bad;
      }
      throw ToolError(Format("not escape code: invalid escape at offset %zu", bad));
    }
    out += piece;
    pos = end;
  }
  return out;
}

int Codec(const std::string& operation) {
  const std::string input = ReadInput("-");
  std::string output;
  if (operation == "escape") {
    output = EscapeBytes(input);
  } else if (operation == "unescape") {
    output = UnescapeText(StripLineEnd(input));
  } else if (operation == "base64") {
    output = Base64Bytes(input);
  } else if (operation == "unbase64") {
    output = Unbase64Text(input);
  } else if (operation == "encipher") {
    output = Encipher(input);
  } else if (operation == "decipher") {
    output = Decipher(input);
  } else {
    throw ToolError("unknown codec operation " + operation);
  }
  WriteOutput("", output);
  return 0;
}

}  // namespace qdtool
