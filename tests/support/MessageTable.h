// The table of received texts that every reader of a message takes or refuses alike
// (tests/fixtures/messages/cases.txt, whose head describes the form): read here for the C++
// tests, and by python/tests/test_message_table.py for qdtool and the Python module.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/TextFile.h"

namespace message_table {

struct Case {
  std::string name;
  uint16_t structID = 0;
  bool request = false;
  std::vector<uint16_t> coded;
  std::string text;
  bool accepted = false;
  uint32_t rows = 0;  // accepted
  // refused
  uint32_t line = 0, column = 0, offset = 0;
  std::string words;
};

// BYTES of the table: \r \n \0 \\ and \xHH stand for one byte each.
inline std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    if (c == 'r')
      out += '\r';
    else if (c == 'n')
      out += '\n';
    else if (c == '0')
      out += '\0';
    else if (c == 'x' && i + 2 < s.size()) {
      out += static_cast<char>(std::strtoul(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else
      out += c;  // "\\"
  }
  return out;
}

// The cases of the table; empty when it cannot be read.
inline std::vector<Case> ReadCases() {
  const std::string table = ReadWholeFile(SourceFile("tests/fixtures/messages/cases.txt"));
  std::vector<Case> cases;
  size_t at = 0;
  while (at < table.size()) {
    size_t end = table.find('\n', at);
    if (end == std::string::npos) end = table.size();
    const std::string line = table.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (word == "case") {
      cases.emplace_back();
      cases.back().name = rest;
      continue;
    }
    if (cases.empty()) continue;
    Case& c = cases.back();
    if (word == "struct") {
      c.structID = static_cast<uint16_t>(std::atoi(rest.c_str()));
    } else if (word == "request") {
      c.request = true;
    } else if (word == "coded") {
      c.coded.push_back(static_cast<uint16_t>(std::atoi(rest.c_str())));
    } else if (word == "text") {
      c.text += Unescape(rest);
    } else if (word == "file") {
      c.text += ReadWholeFile(SourceFile(rest.c_str()));
    } else if (word == "repeat") {
      const size_t gap = rest.find(' ');
      const std::string bytes = Unescape(rest.substr(gap + 1));
      for (long n = std::atol(rest.c_str()); n > 0; --n) c.text += bytes;
    } else if (word == "accept") {
      c.accepted = true;
      c.rows = static_cast<uint32_t>(std::atol(rest.c_str()));
    } else if (word == "refuse") {
      unsigned long v[3] = {0, 0, 0};
      size_t p = 0;
      for (unsigned long& n : v) {
        n = std::strtoul(rest.c_str() + p, nullptr, 10);
        p = rest.find(' ', p) + 1;
      }
      c.line = static_cast<uint32_t>(v[0]);
      c.column = static_cast<uint32_t>(v[1]);
      c.offset = static_cast<uint32_t>(v[2]);
      c.words = rest.substr(p);
    }
  }
  return cases;
}

}  // namespace message_table
