// The one probe of CQdCommon's protected state that every test program shares, and a caller
// buffer of its own for it to work in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/QdCommon.h"
#include "tests/support/Memcheck.h"

// A CQdCommon that opens its protected members to the tests.
class TestMessage : public CQdCommon {
 public:
  using CQdCommon::ConvertString;
  using CQdCommon::CQdCommon;
  using CQdCommon::FindFieldByIndex;
  using CQdCommon::UnconvertString;
  uint32_t TextLen() const { return textLen; }
  uint32_t LinePos() const { return linePos; }
  int LineOpened() const { return lineOpened; }
  void SetLinePos(uint32_t p) { linePos = p; }
  // Turns every shortcut off (the twin tests' plain side).
  void SearchPlainly() { TEST_SearchPlainly(); }
  // The text as the message holds it: its textLen bytes, empty while unbound.
  std::string Text() const {
    return binding.buffer ? std::string(binding.buffer, textLen) : std::string();
  }
};

// What two messages that ran the same calls must agree on besides their buffers: the used
// length, the line position and both error codes. Empty when they agree, else what differs.
inline std::string StateDiff(TestMessage& a, TestMessage& b) {
  std::string d;
  if (a.GetUsedBufferLen() != b.GetUsedBufferLen()) d += "used length; ";
  if (a.LinePos() != b.LinePos()) d += "line position; ";
  if (a.GetLastFatalError() != b.GetLastFatalError()) d += "fatal error; ";
  if (a.GetLastCommonError() != b.GetLastCommonError()) d += "common error; ";
  return d;
}

// A caller buffer of a given length, filled with a marker (never a zero byte) so that stray
// writes show and nothing relies on a zero byte that was never written. Under valgrind memcheck
// the marker counts as bytes the caller never wrote, so any decision the library takes on a byte
// it did not write itself is reported; the tests' own looks at the bytes (str, At) count them as
// written first.
struct Buffer {
  explicit Buffer(size_t n, char fill = '#') : bytes(n, fill) { vz_test::MarkUnwritten(data(), n); }
  char* data() { return bytes.data(); }
  uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }
  std::string str() const {
    vz_test::MarkWritten(bytes.data(), bytes.size());
    return std::string(bytes.begin(), bytes.end());
  }
  char At(size_t i) const {
    vz_test::MarkWritten(&bytes[i], 1);
    return bytes[i];
  }
  std::vector<char> bytes;
};
