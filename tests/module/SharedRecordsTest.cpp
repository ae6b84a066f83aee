/*
 * Treats the shared records as flat runs of bytes, filling them through byData and comparing them
 * with memcmp. Clearing constructors run over dirtied storage, and assignments run between two
 * differently patterned records. The last test pins the packing that arrays of records depend on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "module/SharedRecords.h"
#include "tests/support/Hex.h"

namespace {

template <typename Record>
void Fill(Record& r, unsigned char seed) {
  for (size_t i = 0; i < sizeof(Record); ++i) r.byData[i] = static_cast<unsigned char>(seed + i);
}

template <typename Record>
void ExpectByteCopy() {
  auto from = std::make_unique<Record>();
  auto to = std::make_unique<Record>();
  // The two seeds are 0x8F apart, so the records differ at each index even after the pattern wraps
  // at 256, and a byte left uncopied shows up in the comparison.
  Fill(*from, 0x11);
  Fill(*to, 0xA0);
  Record& result = (*to = *from);
  EXPECT_EQ(&result, to.get());
  EXPECT_EQ(std::memcmp(to.get(), from.get(), sizeof(Record)), 0) << sizeof(Record);
  EXPECT_EQ(to->byData[sizeof(Record) - 1], from->byData[sizeof(Record) - 1]);
  *to = *to;  // assigning a record to itself keeps it
  EXPECT_EQ(std::memcmp(to.get(), from.get(), sizeof(Record)), 0);
}

template <typename Record>
void ExpectClearedOnConstruction() {
  // Dirty storage first, so zeros cannot come from a fresh page.
  alignas(Record) unsigned char storage[sizeof(Record)];
  std::memset(storage, 0xCD, sizeof storage);
  // No parentheses after Record: with them, a type lacking its own constructor would be zeroed by
  // the language and the check would prove nothing.
  Record* r = new (storage) Record;
  EXPECT_TRUE(AllZeroBytes(r, sizeof *r)) << sizeof(Record);
  r->~Record();
}

TEST(SharedRecords, ClearingConstructorsZeroEveryByte) {
  ExpectClearedOnConstruction<tagHQSCINFO>();
  ExpectClearedOnConstruction<tagHQSCINFO2>();
  ExpectClearedOnConstruction<tagFEMTASKSETINFO>();
}

TEST(SharedRecords, AssignmentCopiesEveryByte) {
  ExpectByteCopy<tagHQINFO>();
  ExpectByteCopy<tagHQSCINFO>();
  ExpectByteCopy<tagHQSCINFO2>();
  ExpectByteCopy<tagHKHQINFO>();
  ExpectByteCopy<tagL2HQINFO>();
  ExpectByteCopy<tagFEMTASKSETINFO>();
  ExpectByteCopy<tagFEMNOTIFYINFO>();
  ExpectByteCopy<tagFEMRAWNOTIFYINFO>();
}

TEST(SharedRecords, PackedInArrays) {
  // Byte-packed: an array of records has no gaps, so odd sizes stay odd strides.
  EXPECT_EQ(sizeof(tagHQSCINFO2[3]), 3 * 195u);
  EXPECT_EQ(alignof(tagFEMRAWNOTIFYINFO), 1u);
}

}  // namespace
