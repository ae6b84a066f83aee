// The tool's platform seam on POSIX: terminal test, the locale, and GBK to and from UTF-8
// through iconv.
#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "Tool.h"

namespace qdtool {

bool StdoutIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

void SetBinaryStdio() {}

void PrepareUtf8Terminal() {}

std::string LocaleName() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

std::string GbkToUtf8(const std::string& gbk) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return gbk;
  std::string out;
  out.reserve(gbk.size() * 3 / 2 + 16);
  char chunk[4096];
  char* in = const_cast<char*>(gbk.data());
  size_t inLeft = gbk.size();
  while (inLeft > 0) {
    char* dst = chunk;
    size_t dstLeft = sizeof chunk;
    const size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    out.append(chunk, static_cast<size_t>(dst - chunk));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // EILSEQ or EINVAL: a byte that starts no GBK character (or a cut one at the end).
      out.append(kReplacement);
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  return out;
}

bool Utf8ToGbk(const std::string& utf8, std::string* gbk, size_t* bad) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("GB18030", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *bad = 0;
    return false;
  }
  gbk->clear();
  gbk->reserve(utf8.size());
  char chunk[4096];
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  bool ok = true;
  while (inLeft > 0) {
    char* dst = chunk;
    size_t dstLeft = sizeof chunk;
    const size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    gbk->append(chunk, static_cast<size_t>(dst - chunk));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // The input is valid UTF-8, so EILSEQ here is a character without a GBK form.
      ok = false;
      *bad = static_cast<size_t>(in - utf8.data());
      break;
    }
  }
  iconv_close(cd);
  return ok;
}

}  // namespace qdtool
