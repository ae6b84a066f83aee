/*
 * Defines the clearing constructors and byte-copy assignments of the shared records. The
 * assignments all go through one template, which copies the block and returns the left-hand
 * record. No byte is interpreted, so a pointer value kept in a block would be copied as bits,
 * without what it points to.
 */
#include "module/SharedRecords.h"

#include <cstring>

namespace {
// A plain byte copy of the whole record (its one member); memmove so that assigning a record to
// itself is sound.
template <typename Record>
Record& CopyBytes(Record& to, const Record& from) {
  // Stops the build when a member is added beside byData, because the copy below would leave it
  // out.
  static_assert(sizeof to.byData == sizeof(Record), "the block is the whole record");
  std::memmove(to.byData, from.byData, sizeof to.byData);
  return to;
}
}  // namespace

// byData has no initializer, so without this fill a new record would hold undefined bytes.
tagHQSCINFO::tagHQSCINFO() {
  std::memset(byData, 0, sizeof byData);
}
tagHQSCINFO2::tagHQSCINFO2() {
  std::memset(byData, 0, sizeof byData);
}
tagFEMTASKSETINFO::tagFEMTASKSETINFO() {
  std::memset(byData, 0, sizeof byData);
}

tagHQINFO& tagHQINFO::operator=(const tagHQINFO& other) {
  return CopyBytes(*this, other);
}
tagHQSCINFO& tagHQSCINFO::operator=(const tagHQSCINFO& other) {
  return CopyBytes(*this, other);
}
tagHQSCINFO2& tagHQSCINFO2::operator=(const tagHQSCINFO2& other) {
  return CopyBytes(*this, other);
}
tagHKHQINFO& tagHKHQINFO::operator=(const tagHKHQINFO& other) {
  return CopyBytes(*this, other);
}
tagL2HQINFO& tagL2HQINFO::operator=(const tagL2HQINFO& other) {
  return CopyBytes(*this, other);
}
tagFEMTASKSETINFO& tagFEMTASKSETINFO::operator=(const tagFEMTASKSETINFO& other) {
  return CopyBytes(*this, other);
}
tagFEMNOTIFYINFO& tagFEMNOTIFYINFO::operator=(const tagFEMNOTIFYINFO& other) {
  return CopyBytes(*this, other);
}
tagFEMRAWNOTIFYINFO& tagFEMRAWNOTIFYINFO::operator=(const tagFEMRAWNOTIFYINFO& other) {
  return CopyBytes(*this, other);
}
