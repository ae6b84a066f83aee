// The tool's platform seam on Windows: console test, binary standard streams, and GBK (code page
// 936) to and from UTF-8 through the Win32 code-page calls. The only file of the tool that sees
// Win32.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tool.h"

namespace qdtool {

bool StdoutIsTerminal() {
  return _isatty(_fileno(stdout)) != 0;
}

void SetBinaryStdio() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

void PrepareUtf8Terminal() {
  SetConsoleOutputCP(CP_UTF8);
}

std::string LocaleName() {
  return "";
}

std::string GbkToUtf8(const std::string& gbk) {
  std::string out;
  // Piece by piece, so that a length stays within int and a bad byte costs only itself.
  size_t pos = 0;
  while (pos < gbk.size()) {
    size_t end = pos + 32768 < gbk.size() ? pos + 32768 : gbk.size();
    // Never cut a double-byte character: step back over a lead byte at the cut.
    if (end < gbk.size()) {
      size_t k = pos;
      while (k < end)
        k += (static_cast<unsigned char>(gbk[k]) >= 0x81 && k + 1 < gbk.size()) ? 2 : 1;
      end = k;
    }
    const int n = static_cast<int>(end - pos);
    const int wide = MultiByteToWideChar(936, 0, gbk.data() + pos, n, nullptr, 0);
    if (wide <= 0) return out + gbk.substr(pos);
    std::wstring w(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(936, 0, gbk.data() + pos, n, &w[0], wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
      std::string u(static_cast<size_t>(bytes), '\0');
      WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, &u[0], bytes, nullptr, nullptr);
      out += u;
    }
    pos = end;
  }
  return out;
}

namespace {

// One piece of valid UTF-8 as code page 936; false when a character of it has no GBK form
// (the conversion would put the default character in its place).
bool PieceToGbk(const char* utf8, int n, std::string* out) {
  const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, n, nullptr, 0);
  if (wide <= 0) return false;
  std::wstring w(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, n, &w[0], wide);
  BOOL usedDefault = FALSE;
  const int bytes = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, w.data(), wide, nullptr, 0,
                                        nullptr, &usedDefault);
  if (bytes <= 0 || usedDefault) return false;
  std::string g(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, w.data(), wide, &g[0], bytes, nullptr,
                      &usedDefault);
  if (usedDefault) return false;
  *out += g;
  return true;
}

size_t CharLength(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

bool Utf8ToGbk(const std::string& utf8, std::string* gbk, size_t* bad) {
  gbk->clear();
  // Character by character (a piece is cut only between characters): a refusal then names the
  // character, and a length stays within int.
  size_t pos = 0;
  while (pos < utf8.size()) {
    size_t end = pos;
    while (end < utf8.size() && end - pos < 32768)
      end += CharLength(static_cast<unsigned char>(utf8[end]));
    if (end > utf8.size()) end = utf8.size();
    if (!PieceToGbk(utf8.data() + pos, static_cast<int>(end - pos), gbk)) {
      for (size_t k = pos; k < end; k += CharLength(static_cast<unsigned char>(utf8[k]))) {
        const size_t length = CharLength(static_cast<unsigned char>(utf8[k]));
        if (!PieceToGbk(utf8.data() + k, static_cast<int>(length), gbk)) {
          *bad = k;
          return false;
        }
      }
    }
    pos = end;
  }
  return true;
}

}  // namespace qdtool
