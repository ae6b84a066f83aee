/*
 * Builds and parses the FIX texts that anchor the message benchmarks: FixWrite turns each row into
 * one message, and FixReadAll reads the values back by the same FixTag numbers.
 */
#include "bench/FixAnchor.h"

#include <quickfix/Message.h>

namespace bench {

std::vector<std::string> FixWrite(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const std::vector<std::string>& row : rows) {
    FIX::Message m;
    m.getHeader().setField(FIX::BeginString("FIX.4.4"));
    m.getHeader().setField(FIX::MsgType("U1"));
    for (size_t c = 0; c < row.size(); ++c) m.setField(FixTag(static_cast<uint16_t>(c)), row[c]);
    out.push_back(m.toString());
  }
  return out;
}

uint32_t FixReadAll(const std::vector<std::string>& messages, uint16_t columns) {
  uint32_t sum = 0;
  for (const std::string& t : messages) {
    FIX::Message m;
    m.setString(t, false);
    for (uint16_t c = 0; c < columns; ++c) {
      // getField throws for a tag the message lacks, so columns must not exceed the row's width.
      sum += static_cast<unsigned char>(m.getField(FixTag(c))[0]);
    }
  }
  return sum;
}

}  // namespace bench
