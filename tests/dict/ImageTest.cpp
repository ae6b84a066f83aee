/*
 * Checks the binary images of a dictionary, both the bytes written and what a reader makes of
 * whole, cut and false ones. The base image holds the field records and the structure lists; the
 * full image adds an 8-byte trailer and a mapper block. ExportBase and ExportFull return images
 * trimmed to their used length, which the tests compare with hand-built bytes, import into another
 * dictionary or cut short. The Loaded fixture supplies a source dictionary with a mapping for the
 * round trips and cuts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/DictFixtures.h"
#include "tests/support/Hex.h"

namespace {

using Bytes = std::vector<unsigned char>;
using List = std::vector<uint16_t>;

// Low byte first, whatever the byte order of the machine: 0x0102 is appended as 02 01.
void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}

// The 35 bytes of Field(id), written out member by member.
void PutFieldRecord(Bytes& b, uint16_t id) {
  // For id 10 the first four members are 10, 4, 1 and 21. The sizes add up to 2 + 1 + 1 + 2 + 21 +
  // 1 + 1 + 6 = 35. These formulas must match those of Field() in the fixtures, or the byte
  // comparison fails.
  Put16(b, id);
  b.push_back(static_cast<unsigned char>(id % 7 + 1));
  b.push_back(static_cast<unsigned char>(id % 3));
  Put16(b, static_cast<uint16_t>(id * 2 + 1));
  b.insert(b.end(), 21, 0);  // empty description
  b.push_back(1);            // visible
  b.push_back(0);            // cache
  for (int i = 0; i < 6; ++i) b.push_back(static_cast<unsigned char>(id + i));
}

// Turns the bytes into hex text, so a failed comparison shows readable strings.
std::string Str(const Bytes& b) {
  return Hex(std::string(b.begin(), b.end()));
}

Bytes ExportBase(const CQdDict2& d) {
  Bytes out(70000);
  // A value the export could not plausibly report, so a length that was left unset shows up. The
  // check below is EXPECT because ASSERT cannot be used in a function that returns a value.
  uint32_t used = 99;
  EXPECT_EQ(d.ExportCommonSafe(out.data(), static_cast<uint32_t>(out.size()), used), 1);
  out.resize(used);
  return out;
}

// Same pattern as ExportBase, but through the export that appends the trailer and the mapper
// block.
Bytes ExportFull(const CQdDict2& d) {
  Bytes out(70000);
  uint32_t used = 99;
  EXPECT_EQ(d.ExportCommonAndGetUsed(out.data(), static_cast<uint32_t>(out.size()), used), 1);
  out.resize(used);
  return out;
}

// Each structure record is either whole or empty: never a count without its list.
void ExpectNoDanglingCounts(const TestDict& d) {
  for (uint16_t i = 0; i < d.GetStructNum(); ++i) {
    const tagQDSTRUCT_INFO* s = d.GetStructInfoNoMapping(d.GetStructID(i));
    if (s == nullptr) continue;
    // A count with a null list would send a reader through a null pointer, and a list with count 0
    // would be unreachable; both count as failures.
    const bool hasList = s->pwFieldID != nullptr;
    EXPECT_EQ(s->wFieldNum != 0, hasList) << "structure " << s->wStructID;
  }
}

TEST(BaseImage, TheFortyFiveByteExample) {
  TestDict d;
  d.Build({10}, {{4, {10}}});
  // The layout is field count, field records, structure count, then per structure its number of
  // fields, its own number and the list: 2 + 35 + 2 + 2 + 2 + 2 = 45 bytes.
  Bytes want;
  Put16(want, 1);
  PutFieldRecord(want, 10);
  Put16(want, 1);
  Put16(want, 1);
  Put16(want, 4);
  Put16(want, 10);
  ASSERT_EQ(want.size(), 45u);
  EXPECT_EQ(Str(ExportBase(d)), Str(want));

  // A buffer of exactly the needed size is enough. One byte less fails, and the length is then
  // reported as 0 instead of a partial count.
  Bytes out(45);
  uint32_t used = 7;
  EXPECT_EQ(d.ExportCommonSafe(out.data(), 45, used), 1);
  EXPECT_EQ(used, 45u);
  EXPECT_EQ(d.ExportCommonSafe(out.data(), 44, used), 0);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(d.ExportCommonSafe(out.data(), 1, used), 0);
  EXPECT_EQ(d.ExportCommonSafe(nullptr, 45, used), 0);
}

TEST(FullImage, EmptyDictionaryIsSixteenBytes) {
  TestDict d(0x0102, 7);
  d.SetReserved(0x11223344);
  // Two zero counts, then version, build number and the 4-byte reserved value, low byte first,
  // then 4 bytes for an empty mapper block: 4 + 8 + 4 = 16.
  const Bytes want = {0, 0, 0, 0, 0x02, 0x01, 0x07, 0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0};
  EXPECT_EQ(Str(ExportFull(d)), Str(want));
  Bytes out(16);
  uint32_t used = 5;
  EXPECT_EQ(d.ExportCommonAndGetUsed(out.data(), 15, used), 0);
  EXPECT_EQ(used, 0u);
  // From 4 on, the sizes end exactly after a part: 4 after the counts, 6 after the version, 8
  // after the build number, 12 after the reserved value. A full export must not pass off such a
  // shorter image as complete.
  for (uint32_t size : {0u, 1u, 4u, 6u, 8u, 12u}) {
    EXPECT_EQ(d.ExportCommonAndGetUsed(out.data(), size, used), 0) << size;
    EXPECT_EQ(used, 0u);
  }
  // Without its mapper the dictionary holds no mapping and writes the empty block.
  d.DropMapper();
  EXPECT_EQ(Str(ExportFull(d)), Str(want));
}

TEST(FullImage, ExportCommonReportsTheLengthInSize) {
  TestDict d;
  d.Build({1, 2}, {{4, {1, 2}}});
  Bytes out(200);
  // The size is input and output here. On failure it keeps the caller's 20, whereas
  // ExportCommonAndGetUsed sets its separate length to 0.
  uint32_t size = 20;
  EXPECT_EQ(d.ExportCommon(out.data(), size), 0);
  EXPECT_EQ(size, 20u);
  size = 200;
  EXPECT_EQ(d.ExportCommon(out.data(), size), 1);
  EXPECT_EQ(size, ExportFull(d).size());
}

// A dictionary with content, a version, a reserved value and a mapping, for the round trips.
class Loaded : public ::testing::Test {
 protected:
  void SetUp() override {
    // Structure 6 has an empty list and structure 7 repeats field 3, so the round trip covers
    // both.
    src.Build({1, 2, 3, 9}, {{4, {1, 2, 3}}, {5, {9}}, {6, {}}, {7, {3, 3, 1}}});
    src.SetReserved(0xCAFEF00D);
    tagFIELDINFO alias = Field(2, "\xB9\xC9\xB6\xAB");
    alias.wFieldID = 300;
    src.Mapper()->AppendField(&alias);
    const uint16_t ids[] = {300, 1}, cols[] = {1, 0};
    // Maps structure 4 to two columns, 300 and 1, with column indexes 1 and 0, while its own list
    // has three fields. Structure 5 is mapped to no columns, although it has a field of its own.
    src.Mapper()->AppendStruct(4, ids, cols, 2);
    src.Mapper()->AppendStruct(5, nullptr, nullptr, 0);
  }
  TestDict src{0x0203, 0x0405};
};

TEST_F(Loaded, RoundTripReproducesEverythingAndEnablesTheMapping) {
  const Bytes image = ExportFull(src);
  TestDict dst;
  dst.Build({50}, {{8, {50}}});  // replaced, not merged
  uint32_t used = 0;
  ASSERT_EQ(dst.ImportCommonAndGetUsed(image.data(), static_cast<uint32_t>(image.size()), used), 1);
  EXPECT_EQ(used, image.size());
  EXPECT_EQ(dst.GetVersion(), 0x0203);
  EXPECT_EQ(dst.GetBuildNo(), 0x0405);
  EXPECT_EQ(dst.Reserved(), 0xCAFEF00Du);
  EXPECT_EQ(dst.FieldIDs(), src.FieldIDs());
  for (uint16_t f : dst.FieldIDs())
    EXPECT_TRUE(SameRecord(dst.GetFieldInfoNoMapping(f), *src.GetFieldInfoNoMapping(f)));
  EXPECT_EQ(dst.StructIDs(), (List{4, 5, 6, 7}));
  for (uint16_t s : dst.StructIDs()) EXPECT_EQ(dst.List(s), src.List(s)) << s;
  EXPECT_EQ(dst.Mapper()->enabled, 1);
  // The mapped view is now in force: 2 columns instead of 3, the first being alias 300. Column 0
  // translates to index 1, the first entry of the column array, and structure 5 shows 0 fields.
  EXPECT_EQ(dst.GetFieldNum(4), 2);
  EXPECT_EQ(dst.GetFieldID(4, 0), 300);
  EXPECT_STREQ(dst.GetFieldInfo(300)->szDesc, "\xB9\xC9\xB6\xAB");
  uint16_t col = 0;
  dst.MappingFieldIndex(4, col);
  EXPECT_EQ(col, 1);
  EXPECT_EQ(dst.GetFieldNum(5), 0);
  EXPECT_EQ(ExportFull(dst), image);  // and the same bytes out again
}

TEST_F(Loaded, ImportCommonCallsThroughTheVirtualTable) {
  // Counts the calls that reach the override. ImportCommon is called through a base reference and
  // must go on to the virtual function, otherwise a derived class would be bypassed.
  struct Counting : CQdDict2 {
    int calls = 0;
    int ImportCommonAndGetUsed(const void* b, uint32_t s, uint32_t& used) override {
      ++calls;
      return CQdDict2::ImportCommonAndGetUsed(b, s, used);
    }
  } dst;
  const Bytes image = ExportFull(src);
  CQdDict2& base = dst;
  EXPECT_EQ(base.ImportCommon(image.data(), static_cast<uint32_t>(image.size())), 1);
  EXPECT_EQ(dst.calls, 1);
  EXPECT_EQ(dst.GetVersion(), 0x0203);
}

TEST_F(Loaded, TrailerCutsAreOlderImages) {
  const Bytes full = ExportFull(src);
  const uint32_t b = static_cast<uint32_t>(ExportBase(src).size());
  // Whole trailer values are taken and a partial one is ignored. With 7 extra bytes the version
  // and build number are read, the 3 bytes of the reserved value are not, and the used length is b
  // + 4. With 8 the import fails with length 0, but the three values already read stay set.
  const struct {
    uint32_t extra;
    int result;
    uint32_t used;
    uint16_t version, buildNo;
    uint32_t reserved;
  } cases[] = {
      {0, 1, b, 0, 0, 0},
      {1, 1, b, 0, 0, 0},
      {2, 1, b + 2, 0x0203, 0, 0},
      {4, 1, b + 4, 0x0203, 0x0405, 0},
      {7, 1, b + 4, 0x0203, 0x0405, 0},
      {8, 0, 0, 0x0203, 0x0405, 0xCAFEF00D},  // the mapper block must follow a whole trailer
      {9, 0, 0, 0x0203, 0x0405, 0xCAFEF00D},
  };
  for (const auto& c : cases) {
    // Starts with version and build number 9, so the zeros expected in the short cuts prove that
    // the old values were cleared.
    TestDict dst(9, 9);
    const tagFIELDINFO kept = Field(77, "kept");
    dst.Mapper()->AppendField(&kept);
    Bytes image(full.begin(), full.begin() + b + c.extra);  // exactly sized: ASan sees overreads
    uint32_t used = 123;
    EXPECT_EQ(dst.ImportCommonAndGetUsed(image.data(), static_cast<uint32_t>(image.size()), used),
              c.result)
        << "extra " << c.extra;
    EXPECT_EQ(used, c.used) << "extra " << c.extra;
    EXPECT_EQ(dst.GetVersion(), c.version) << "extra " << c.extra;
    EXPECT_EQ(dst.GetBuildNo(), c.buildNo) << "extra " << c.extra;
    EXPECT_EQ(dst.Reserved(), c.reserved) << "extra " << c.extra;
    EXPECT_EQ(dst.StructIDs(), (List{4, 5, 6, 7})) << "extra " << c.extra;
    if (c.extra < 9) {  // the mapping is not touched until a mapper block has at least a byte
      EXPECT_EQ(dst.Mapper()->fieldNum, 1) << "extra " << c.extra;
      EXPECT_EQ(dst.Mapper()->enabled, 0) << "extra " << c.extra;
    } else {
      EXPECT_EQ(dst.Mapper()->fieldNum, 0) << "extra " << c.extra;
    }
  }
}

TEST_F(Loaded, EveryCutOfTheBaseImageFailsAndLeavesWhatWasRead) {
  const Bytes base = ExportBase(src);
  // The 2-byte count and four records of 35 bytes end at 142. A shorter cut leaves no fields at
  // all, not some of them.
  const uint32_t fieldsEnd = 2 + 35 * 4;
  for (uint32_t len = 1; len < base.size(); ++len) {
    TestDict dst(5, 6);
    dst.Build({50}, {{8, {50}}});
    Bytes image(base.begin(), base.begin() + len);
    uint32_t used = 1;
    EXPECT_EQ(dst.ImportCommonSafe(image.data(), len, used), 0) << len;
    EXPECT_EQ(used, 0u) << len;
    EXPECT_EQ(dst.FieldIDs().size(), len < fieldsEnd ? 0u : 4u) << len;
    // The structure count occupies bytes 142 and 143. From length 144 on, all four entries exist
    // even if their data is cut off, and the ones not read must be empty.
    EXPECT_EQ(dst.GetStructNum(), len < fieldsEnd + 2 ? 0 : 4) << len;
    ExpectNoDanglingCounts(dst);
    EXPECT_EQ(dst.GetVersion(), 5);  // the base image alone does not touch the version
  }
}

TEST(BaseImage, EntryClaimingMoreNumbersThanTheBufferHolds) {
  Bytes image;
  Put16(image, 0);  // no fields
  Put16(image, 2);  // two structures
  Put16(image, 1);  // first: one number
  Put16(image, 4);
  Put16(image, 10);
  Put16(image, 0xFFFF);  // second: claims 65,535 numbers
  Put16(image, 5);
  Put16(image, 1);
  Put16(image, 2);
  TestDict d;
  uint32_t used = 1;
  // The second entry would need 131,070 bytes for its list, and only 4 remain. The claim has to be
  // checked against the remaining length before the list is read.
  EXPECT_EQ(d.ImportCommonSafe(image.data(), static_cast<uint32_t>(image.size()), used), 0);
  EXPECT_EQ(used, 0u);
  ASSERT_EQ(d.GetStructNum(), 2);
  EXPECT_EQ(d.GetStructID(0), 4);
  EXPECT_EQ(d.List(4), List{10});
  // The entry that did not fit is left empty: number 0, count 0, no list.
  EXPECT_EQ(d.GetStructID(1), 0);
  const tagQDSTRUCT_INFO* s = d.GetStructInfoNoMapping(0);
  ASSERT_NE(s, nullptr);
  // The unary plus passes a temporary int, as EXPECT_EQ would otherwise bind a reference to the
  // member itself.
  EXPECT_EQ(+s->wFieldNum, 0);
  EXPECT_TRUE(s->pwFieldID == nullptr);
  EXPECT_EQ(d.GetFieldNum(5), 0);
  EXPECT_EQ(d.GetFieldID(0, 0), 0);
}

TEST(BaseImage, RefusedInputLeavesTheDictionaryAlone) {
  TestDict d;
  d.Build({1}, {{4, {1}}});
  const unsigned char one = 0;
  uint32_t used = 3;
  // A null buffer or size 0 is turned down before anything is cleared, so structure 4 survives
  // both calls. Size 1 passes that first check, and the old content is lost.
  EXPECT_EQ(d.ImportCommonSafe(nullptr, 10, used), 0);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(d.ImportCommonSafe(&one, 0, used), 0);
  EXPECT_EQ(d.List(4), List{1});
  EXPECT_EQ(d.ImportCommonSafe(&one, 1, used), 0);  // size 1: emptied, then refused
  EXPECT_EQ(d.GetStructNum(), 0);
}

TEST(FullImage, ImportStartsByClearingTheTrailerValues) {
  TestDict d(3, 4);
  d.SetReserved(5);
  uint32_t used = 1;
  // Unlike the base import, the full import resets version, build number and reserved value even
  // when the buffer is null.
  EXPECT_EQ(d.ImportCommonAndGetUsed(nullptr, 16, used), 0);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(d.GetVersion(), 0);
  EXPECT_EQ(d.GetBuildNo(), 0);
  EXPECT_EQ(d.Reserved(), 0u);
}

TEST_F(Loaded, BaseImageAloneKeepsTheMapping) {
  const Bytes base = ExportBase(src);
  TestDict dst;
  const tagFIELDINFO kept = Field(77, "kept");
  dst.Mapper()->AppendField(&kept);
  uint32_t used = 0;
  // An image that ends after the base part is accepted. With no mapper block present, the field
  // already in the mapper stays and the mapping is not switched on.
  EXPECT_EQ(dst.ImportCommonAndGetUsed(base.data(), static_cast<uint32_t>(base.size()), used), 1);
  EXPECT_EQ(used, base.size());
  EXPECT_EQ(dst.GetVersion(), 0);
  EXPECT_EQ(dst.GetBuildNo(), 0);
  EXPECT_EQ(dst.Mapper()->fieldNum, 1);
  EXPECT_EQ(dst.Mapper()->enabled, 0);
}

TEST_F(Loaded, ImportRecreatesAMissingMapper) {
  const Bytes image = ExportFull(src);
  TestDict dst;
  dst.DropMapper();
  uint32_t used = 0;
  EXPECT_EQ(dst.ImportCommonAndGetUsed(image.data(), static_cast<uint32_t>(image.size()), used), 1);
  ASSERT_NE(dst.Mapper(), nullptr);
  // Getting alias 300 in the first column shows that the new mapper was filled from the image and
  // is in use, not merely allocated.
  EXPECT_EQ(dst.GetFieldID(4, 0), 300);
}

}  // namespace
