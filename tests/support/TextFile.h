// Writes test input files into the test run's temporary directory, never into the working
// directory (a run started from the source tree would litter it).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

// Writes bytes to "<name>.xml" in the temporary directory and returns that path. Each test uses
// its own name, and each process its own tag, since tests and test builds run in parallel.
inline std::string WriteTextFile(const std::string& name, const std::string& bytes) {
  static const std::string tag = std::to_string(std::random_device{}());
  std::string path = ::testing::TempDir() + "vz-" + tag + "-" + name + ".xml";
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

// The bytes of a file, or none when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    std::fclose(f);
  }
  return bytes;
}
