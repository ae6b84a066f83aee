// Writes test input files into the working directory of the test run (the build tree).
#pragma once

#include <cstdio>
#include <string>

// Writes bytes to "<name>.xml" in the working directory and returns that path; each test uses
// its own name, since tests run in parallel.
inline std::string WriteTextFile(const std::string& name, const std::string& bytes) {
  std::string path = name + ".xml";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// A file of the source tree, such as "examples/quote-dict.xml".
inline std::string SourceFile(const char* relative) {
  return std::string(VZ_SOURCE_DIR) + "/" + relative;
}
