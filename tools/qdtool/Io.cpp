// Files, standard streams and the conversion of the tool's text output.
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Tool.h"

namespace qdtool {

namespace {

// Reads in 64 KiB chunks from the heap: a capture can be large, and the stack of a thread that
// calls the tool's code (the Python module's) is not ours to size.
std::string ReadStream(FILE* f) {
  std::string data;
  std::vector<char> chunk(65536);
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), f)) > 0) data.append(chunk.data(), n);
  return data;
}

// Standard output as it is: the tool's texts, escaped where they hold bytes from outside.
void WriteStdout(const std::string& bytes) {
  if (fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || fflush(stdout) != 0)
    throw ToolError("cannot write standard output");
}

}  // namespace

void RefuseDirectory(const std::string& path) {
  // A directory opens for reading on POSIX and fails only at the first read, with a reason that
  // says little; it is named first.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw ToolError(Format("cannot read %s: is a directory", path.c_str()));
}

std::string ReadInput(const std::string& path, bool refuseEmpty) {
  if (path == "-") {
    std::string data = ReadStream(stdin);
    if (ferror(stdin)) throw ToolError("cannot read standard input");
    if (refuseEmpty && data.empty()) throw ToolError("cannot read standard input: is empty");
    return data;
  }
  RefuseDirectory(path);
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) throw ToolError(Format("cannot read %s: %s", path.c_str(), strerror(errno)));
  std::string data = ReadStream(f);
  const int error = ferror(f) != 0 ? errno : 0;
  fclose(f);
  if (error != 0) throw ToolError(Format("cannot read %s: %s", path.c_str(), strerror(error)));
  if (refuseEmpty && data.empty())
    throw ToolError(Format("cannot read %s: is empty", path.c_str()));
  return data;
}

OutputWriter::OutputWriter(const std::string& path) : path_(path) {
  if (path.empty() || path == "-") {
    terminal_ = OutputIsTerminal();
    return;
  }
  if (NamesStream(path)) {
    file_ = fopen(path.c_str(), "wb");
    if (file_ == nullptr)
      throw ToolError(Format("cannot write %s: %s", path.c_str(), strerror(errno)));
    return;
  }
  // The new file's name: the target's with a suffix, so it lies in the same folder (a rename
  // across file systems would fail) and a person who finds one left by a crash sees whose it
  // is. Taken names are passed over: the creation is exclusive.
  std::string error;
  const unsigned long long start =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (unsigned attempt = 0; file_ == nullptr; ++attempt) {
    temporary_ = Format("%s.qdtool-%llx.tmp", path.c_str(), start + attempt);
    bool exists = false;
    file_ = CreateExclusive(temporary_, path, &exists, &error);
    if (file_ == nullptr && (!exists || attempt == 99))
      throw ToolError(Format("cannot write %s: %s", path.c_str(), error.c_str()));
  }
}

OutputWriter::~OutputWriter() {
  if (finished_) return;
  if (file_ != nullptr) fclose(file_);
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

void OutputWriter::Write(const char* bytes, size_t n) {
  if (file_ == nullptr) {
    if (!terminal_) {
      WriteStdout(std::string(bytes, n));
      return;
    }
    WriteStdout(Printable(std::string(bytes, n)));
    return;
  }
  if (fwrite(bytes, 1, n, file_) == n) return;
  const std::string error = strerror(errno);
  if (temporary_.empty()) throw ToolError(Format("cannot write %s", path_.c_str()));
  throw ToolError(Format("cannot write %s: %s", path_.c_str(), error.c_str()));
}

void OutputWriter::Finish() {
  if (file_ == nullptr) {
    if (terminal_) WriteStdout("\n");
    finished_ = true;
    return;
  }
  FILE* f = file_;
  file_ = nullptr;
  if (temporary_.empty()) {
    finished_ = true;
    if (fclose(f) != 0) throw ToolError(Format("cannot write %s", path_.c_str()));
    return;
  }
  std::string error;
  bool ok = CloseDurably(f, &error);
  if (ok) ok = ReplaceName(temporary_, path_, &error);
  if (!ok) throw ToolError(Format("cannot write %s: %s", path_.c_str(), error.c_str()));
  finished_ = true;
}

void WriteOutput(const std::string& path, const std::string& bytes) {
  OutputWriter out(path);
  out.Write(bytes.data(), bytes.size());
  out.Finish();
}

namespace {
std::vector<std::string>& Notices() {
  static std::vector<std::string> notices;
  return notices;
}
}  // namespace

void Notice(const std::string& text) {
  Notices().push_back(text);
}

void ShowNotices() {
  fflush(stdout);
  for (const std::string& text : Notices())
    fprintf(stderr, "qdtool: %s\n", Printable(text).c_str());
  Notices().clear();
}

void EmitText(const std::string& gbk, TextMode mode, bool forceUtf8) {
  bool convert = false;
  if (mode == TextMode::kUtf8) convert = true;
  if (mode == TextMode::kAuto) {
    const std::string locale = LocaleName();
    if (forceUtf8)
      convert = true;
    else if (LocaleNamesCharset(locale))
      convert = LocaleIsUtf8(locale);
    else
      convert = OutputIsTerminal();
  }
  if (convert && StdoutIsTerminal()) PrepareUtf8Terminal();
  WriteStdout(convert ? GbkToUtf8(gbk) : gbk);
}

bool OutputIsTerminal() {
  const char* test = getenv("QDTOOL_TEST_TERMINAL");
  return (test != nullptr && std::strcmp(test, "1") == 0) || StdoutIsTerminal();
}

InputEncoding ResolveInput(InputEncoding encoding) {
  if (encoding != InputEncoding::kAuto) return encoding;
  return LocaleIsUtf8(LocaleName()) ? InputEncoding::kUtf8 : InputEncoding::kGbk;
}

}  // namespace qdtool
