// The QuickFIX side of the message benchmarks, behind an interface of standard types only:
// QuickFIX's headers are C++14 (throw(...) lists on functions), so FixAnchor.cpp alone is
// built in that language.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// FIX tag of column c: the user-defined range, so that none is taken for a header field.
inline int FixTag(uint16_t c) {
  return 5001 + c;
}

// One FIX message per row of values, each field set by its tag with setField, serialized.
std::vector<std::string> FixWrite(const std::vector<std::vector<std::string>>& rows);

// Parses every message and reads its fields 0 to columns - 1 by tag; returns a sum of their
// first bytes, so that nothing is left unread.
uint32_t FixReadAll(const std::vector<std::string>& messages, uint16_t columns);

}  // namespace bench
