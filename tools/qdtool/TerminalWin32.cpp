// The tool's platform seam on Windows: console test, binary standard streams, and GBK (code page
// 936) to UTF-8 through the Win32 code-page calls. The only file of the tool that sees Win32.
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

}  // namespace qdtool
