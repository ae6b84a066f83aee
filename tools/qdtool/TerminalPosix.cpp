// The tool's platform seam on POSIX: terminal test, the steps of writing a file whole, the
// locale, and GBK to and from UTF-8 through iconv.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Tool.h"

namespace qdtool {

bool StdoutIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

bool NamesStream(const std::string& path) {
  // The names of the process's own descriptors are links into /proc, which a rename would
  // replace in /dev for every process (as root); /dev/stdout names a file when the output is
  // redirected to one.
  for (const char* own : {"/dev/stdout", "/dev/stderr", "/dev/stdin"})
    if (path == own) return true;
  for (const char* own : {"/dev/fd/", "/proc/self/fd/"})
    if (path.compare(0, strlen(own), own) == 0) return true;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (S_ISBLK(st.st_mode))
    throw ToolError(Format("cannot write %s: is a block device", path.c_str()));
  return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

FILE* CreateExclusive(const std::string& name, const std::string& like, bool* exists,
                      std::string* error) {
  // O_EXCL with O_CREAT fails on any entry of the name, a dangling link too; O_NOFOLLOW says so
  // once more.
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *exists = errno == EEXIST;
    *error = strerror(errno);
    return nullptr;
  }
  // The file it replaces keeps its permissions (one readable by its owner alone stays so); a
  // new one gets those of the umask, as any created file.
  struct stat st;
  if (lstat(like.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 0777);
  FILE* f = fdopen(fd, "wb");
  if (f == nullptr) {
    *error = strerror(errno);
    close(fd);
    unlink(name.c_str());
  }
  return f;
}

bool CloseDurably(FILE* f, std::string* error) {
  bool ok = fflush(f) == 0 && fsync(fileno(f)) == 0;
  if (!ok) *error = strerror(errno);
  if (fclose(f) != 0 && ok) {
    ok = false;
    *error = strerror(errno);
  }
  return ok;
}

bool ReplaceName(const std::string& from, const std::string& to, std::string* error) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  *error = strerror(errno);
  return false;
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
