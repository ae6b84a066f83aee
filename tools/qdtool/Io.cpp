// Files, standard streams and the conversion of the tool's text output.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "Tool.h"

namespace qdtool {

namespace {

std::string ReadStream(FILE* f) {
  std::string data;
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, n);
  return data;
}

}  // namespace

std::string ReadInput(const std::string& path) {
  if (path == "-") {
    std::string data = ReadStream(stdin);
    if (ferror(stdin)) throw ToolError("cannot read standard input");
    return data;
  }
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) throw ToolError(Format("cannot read %s: %s", path.c_str(), strerror(errno)));
  std::string data = ReadStream(f);
  const bool failed = ferror(f) != 0;
  fclose(f);
  if (failed) throw ToolError(Format("cannot read %s", path.c_str()));
  return data;
}

bool FileReadable(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

void WriteOutput(const std::string& path, const std::string& bytes) {
  if (path.empty() || path == "-") {
    if (fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || fflush(stdout) != 0)
      throw ToolError("cannot write standard output");
    return;
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) throw ToolError(Format("cannot write %s: %s", path.c_str(), strerror(errno)));
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (fclose(f) != 0 || !ok) throw ToolError(Format("cannot write %s", path.c_str()));
}

void EmitText(const std::string& gbk, TextMode mode, bool forceUtf8) {
  bool convert = false;
  if (mode == TextMode::kUtf8) convert = true;
  if (mode == TextMode::kAuto) convert = forceUtf8 || StdoutIsTerminal();
  if (convert && StdoutIsTerminal()) PrepareUtf8Terminal();
  WriteOutput("", convert ? GbkToUtf8(gbk) : gbk);
}

}  // namespace qdtool
