// The tool's platform seam on Windows: console test, binary standard streams, the steps of
// writing a file whole, and GBK (code page 936) to and from UTF-8 through the Win32 code-page
// calls. The only file of the tool that sees Win32.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Tool.h"

namespace qdtool {

bool StdoutIsTerminal() {
  return _isatty(_fileno(stdout)) != 0;
}

namespace {

// The system's words for a Win32 error code, without the line end it ends them with.
std::string ErrorText(DWORD code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n > 0 && text != nullptr ? std::string(text, n) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  char number[32];
  snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(code));
  return out.empty() ? std::string(number) : out;
}

}  // namespace

bool NamesStream(const std::string& path) {
  // A name of the device namespace (\\.\pipe\x, \\.\COM1) is a pipe or a device; opened here,
  // a pipe would take it for a client, so it is not opened.
  if (path.compare(0, 4, "\\\\.\\") == 0 || path.compare(0, 4, "//./") == 0) return true;
  // NUL and the like open as character devices without access asked for, the console only with
  // write access; a file or a folder is of type disk.
  for (const DWORD access : {DWORD(0), DWORD(GENERIC_WRITE)}) {
    HANDLE h =
        CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
  }
  return false;
}

FILE* CreateExclusive(const std::string& name, const std::string&, bool* exists,
                      std::string* error) {
  // CREATE_NEW fails on any entry of the name, a link too.
  HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    *exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
    *error = ErrorText(code);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  FILE* f = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (f == nullptr) {
    *error = "cannot open the new file as a stream";
    if (fd < 0)
      CloseHandle(h);
    else
      _close(fd);
    DeleteFileA(name.c_str());
  }
  return f;
}

bool CloseDurably(FILE* f, std::string* error) {
  bool ok = fflush(f) == 0;
  if (!ok) *error = strerror(errno);
  if (ok && !FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))))) {
    ok = false;
    *error = ErrorText(GetLastError());
  }
  if (fclose(f) != 0 && ok) {
    ok = false;
    *error = strerror(errno);
  }
  return ok;
}

bool ReplaceName(const std::string& from, const std::string& to, std::string* error) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  *error = ErrorText(GetLastError());
  return false;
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
