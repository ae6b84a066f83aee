/*
 * Checks the binary block that carries a mapping from one dictionary to another. The fixture fills
 * a mapper, Export writes it out, and the tests compare the bytes, read them back or cut them
 * short. The block holds a record count and the raw records, then a structure count and the
 * structures, with counts and numbers as 16-bit values, low byte first. An import of a non-empty
 * block first clears the old mapping, and sets enabled only when the whole block could be read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/DictFixtures.h"
#include "tests/support/Hex.h"

namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}

std::string Str(const Bytes& b) {
  return Hex(std::string(b.begin(), b.end()));
}

// A mapping of one record (field 2 renamed) and two structures: 4 shows 3, 1 at dictionary
// columns 2, 0; 5 shows nothing.
class Block : public ::testing::Test {
 protected:
  void SetUp() override {
    d.Build({1, 2, 3}, {{4, {1, 2, 3}}, {5, {2}}});
    m().AppendField(&renamed);
    const uint16_t ids[] = {3, 1}, cols[] = {2, 0};
    m().AppendStruct(4, ids, cols, 2);
    m().AppendStruct(5, nullptr, nullptr, 0);
  }
  CFieldsMapper& m() { return *d.Mapper(); }

  Bytes Export() {
    Bytes out(1000);
    uint32_t used = 0;
    // A non-fatal check, since the ASSERT macros return without a value and so do not compile in a
    // function that returns one. The fixture's block takes 2 + 35 + 2 + 12 + 4 = 55 bytes, well
    // within the buffer.
    EXPECT_EQ(m().ExportMapper(out.data(), static_cast<uint32_t>(out.size()), used), 1);
    out.resize(used);
    return out;
  }

  const tagFIELDINFO renamed = Field(2, "renamed", 0);
  TestDict d;
};

TEST_F(Block, LayoutByteByByte) {
  Bytes want;
  Put16(want, 1);
  const unsigned char* r = reinterpret_cast<const unsigned char*>(&renamed);
  want.insert(want.end(), r, r + 35);  // the record's own 35 bytes (a little-endian host)
  Put16(want, 2);
  // A structure is written as its field count, its number, the fields shown and then their
  // columns: 2, 4, then 3, 1, then 2, 0. Structure 5 shows nothing, so it ends after its number.
  for (uint16_t v : {2, 4, 3, 1, 2, 0}) Put16(want, v);
  for (uint16_t v : {0, 5}) Put16(want, v);
  EXPECT_EQ(Str(Export()), Str(want));  // written while disabled too
  EXPECT_EQ(m().enabled, 0);
}

TEST_F(Block, ExportRefusesWhatDoesNotFit) {
  const uint32_t length = static_cast<uint32_t>(Export().size());
  Bytes out(length);
  for (uint32_t size = 0; size < length; ++size) {
    uint32_t used = 9;
    EXPECT_EQ(m().ExportMapper(out.data(), size, used), 0) << size;
    EXPECT_EQ(used, 0u) << size;
  }
  uint32_t used = 0;
  EXPECT_EQ(m().ExportMapper(nullptr, length, used), 0);
  EXPECT_EQ(m().ExportMapper(out.data(), length, used), 1);
  EXPECT_EQ(used, length);
}

TEST_F(Block, RoundTripIntoAnotherDictionaryEnablesIt) {
  const Bytes block = Export();
  TestDict other;
  // Structure 5 is absent from this dictionary, yet its entry must be imported all the same.
  other.Build({1, 2, 3}, {{4, {1, 2, 3}}});
  uint32_t used = 0;
  ASSERT_EQ(other.Mapper()->ImportMapper(block.data(), static_cast<uint32_t>(block.size()), used),
            1);
  EXPECT_EQ(used, block.size());
  const CFieldsMapper& o = *other.Mapper();
  EXPECT_EQ(o.enabled, 1);
  ASSERT_EQ(o.fieldNum, 1);
  EXPECT_TRUE(SameRecord(o.fieldInfo, renamed));
  ASSERT_EQ(o.structNum, 2);
  EXPECT_EQ(other.GetFieldNum(4), 2);
  EXPECT_EQ(other.GetFieldID(4, 0), 3);
  EXPECT_EQ(other.GetFieldID(4, 1), 1);
  uint16_t col = 1;
  other.MappingFieldIndex(4, col);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(other.GetFieldNum(5), 0);
  EXPECT_STREQ(other.GetFieldInfo(2)->szDesc, "renamed");
  Bytes again(block.size());
  ASSERT_EQ(o.ExportMapper(again.data(), static_cast<uint32_t>(again.size()), used), 1);
  EXPECT_EQ(again, block);
}

TEST_F(Block, SmallestBlocks) {
  // One byte is half a record count; two or three hold that count but not the whole structure
  // count. Four zero bytes hold both and make the smallest block accepted.
  for (uint32_t size : {1u, 2u, 3u}) {
    TestDict t;
    const Bytes zeros(size, 0);
    t.Mapper()->AppendField(&renamed);
    uint32_t used = 5;
    EXPECT_EQ(t.Mapper()->ImportMapper(zeros.data(), size, used), 0) << size;
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(t.Mapper()->fieldNum, 0) << "emptied before the refusal";
    EXPECT_EQ(t.Mapper()->enabled, 0);
  }
  const Bytes empty(4, 0);
  uint32_t used = 0;
  EXPECT_EQ(m().ImportMapper(empty.data(), 4, used), 1);
  EXPECT_EQ(used, 4u);
  EXPECT_EQ(m().enabled, 1);
  EXPECT_EQ(m().fieldNum, 0);
  EXPECT_EQ(m().structNum, 0);
}

TEST_F(Block, NullOrEmptyInputLeavesTheMappingAlone) {
  const unsigned char byte = 0;
  uint32_t used = 1;
  // Null or zero-length input is turned away before the clearing step, so the old mapping
  // survives, unlike with a block that is too short.
  EXPECT_EQ(m().ImportMapper(nullptr, 10, used), 0);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(m().ImportMapper(&byte, 0, used), 0);
  EXPECT_EQ(m().fieldNum, 1);
  EXPECT_EQ(m().structNum, 2);
}

// Every cut of the block fails without reading past it, keeps the enabled flag, and leaves no
// structure whose count promises arrays it does not have.
TEST_F(Block, EveryCutFailsAndLeavesWholeOrEmptyEntries) {
  const Bytes block = Export();
  for (int before = 0; before <= 1; ++before) {
    for (uint32_t len = 1; len < block.size(); ++len) {
      TestDict t;
      t.Build({1, 2, 3}, {{4, {1, 2, 3}}});
      t.Mapper()->enabled = before;
      const Bytes cut(block.begin(), block.begin() + len);
      uint32_t used = 3;
      EXPECT_EQ(t.Mapper()->ImportMapper(cut.data(), len, used), 0) << len;
      EXPECT_EQ(used, 0u);
      const CFieldsMapper& o = *t.Mapper();
      EXPECT_EQ(o.enabled, before);
      for (uint16_t i = 0; i < o.structNum; ++i) {
        const tagQDSTRUCT_INFO& s = o.structInfo[i];
        const bool whole = s.pwFieldID != nullptr && o.fieldIndex[i] != nullptr;
        EXPECT_EQ(s.wFieldNum != 0, whole) << len << " entry " << i;
        if (s.wFieldNum == 0) {
          EXPECT_EQ(o.fieldIndex[i], nullptr) << len << " entry " << i;
        }
      }
      // Lookups through the partial mapping stay inside it.
      for (uint16_t s : {uint16_t(0), uint16_t(4), uint16_t(5)}) {
        // Structure 0 is among those asked for because an entry left empty carries the number 0,
        // so a lookup can land on it.
        uint16_t col = 1;
        t.MappingFieldIndex(s, col);
        t.GetFieldID(s, 1);
      }
    }
  }
}

TEST_F(Block, EntryWhoseColumnsDoNotFitIsLeftEmpty) {
  Bytes block;
  Put16(block, 0);
  Put16(block, 1);
  Put16(block, 2);  // n = 2
  Put16(block, 4);
  Put16(block, 3);  // both field numbers
  Put16(block, 1);
  Put16(block, 2);  // one column of two
  // A failed import keeps this flag, so the lookups at the end do consult the mapping and reach
  // the dictionary only because no entry for structure 4 is left.
  m().enabled = 1;
  uint32_t used = 0;
  EXPECT_EQ(m().ImportMapper(block.data(), static_cast<uint32_t>(block.size()), used), 0);
  ASSERT_EQ(m().structNum, 1);
  // The block gave the number 4, but it is not kept: the entry stays empty as a whole, though
  // structNum still counts it.
  EXPECT_EQ(+m().structInfo[0].wStructID, 0);
  EXPECT_EQ(+m().structInfo[0].wFieldNum, 0);
  EXPECT_TRUE(m().structInfo[0].pwFieldID == nullptr);
  EXPECT_EQ(m().fieldIndex[0], nullptr);
  // Structure 4 is not mapped now; the dictionary answers.
  EXPECT_EQ(d.GetFieldNum(4), 3);
  uint16_t col = 1;
  d.MappingFieldIndex(4, col);
  EXPECT_EQ(col, 1);
}

}  // namespace
