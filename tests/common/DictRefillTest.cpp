// Messages bound to a dictionary that is filled again while they live: every call that replaces
// the tables or the mapping releases the records the message found, so the message must find
// its structure again, at its next binding and at its next use. Under AddressSanitizer and
// valgrind a record used after its release is reported; elsewhere the refilled structure lists
// other fields than the one before, so a stale record reads the wrong columns.
#include <functional>
#include <string>
#include <vector>

#include "common/MessageErrors.h"
#include "tests/support/DictFixtures.h"
#include "tests/support/MessageFixture.h"
#include "tests/support/TextFile.h"

using vz::kQdErrNoField;

namespace {

// Before: fields 10 to 15; structures 9 (15; no request 8, so CompressDict drops it), 4 (10,
// 11, 12) and 5 (10, 13). With mapped, structure 4 is displayed as 11, 10 (columns 1, 0).
void FillBefore(TestDict& d, bool mapped) {
  ASSERT_TRUE(BuildDict(d, Fields({10, 11, 12, 13, 14, 15}),
                        {{9, {15}}, {4, {10, 11, 12}}, {5, {10, 13}}}));
  if (mapped) {
    const uint16_t ids[] = {11, 10}, cols[] = {1, 0};
    ASSERT_EQ(d.Mapper()->AppendStruct(4, ids, cols, 2), 1);
    d.Mapper()->enabled = 1;
  }
}

// The dictionary that the imports bring: structure 4 lists 13, 12, 10.
void FillAfter(CQdDict2& d) {
  ASSERT_TRUE(BuildDict(d, Fields({10, 11, 12, 13, 14, 15}), {{4, {13, 12, 10}}, {5, {10}}}));
}

std::vector<unsigned char> FullImage() {
  CQdDict2 d;
  FillAfter(d);
  std::vector<unsigned char> image(4096);
  uint32_t size = static_cast<uint32_t>(image.size());
  EXPECT_EQ(d.ExportCommon(image.data(), size), 1);
  image.resize(size);
  return image;
}

std::vector<unsigned char> BaseImage() {
  CQdDict2 d;
  FillAfter(d);
  std::vector<unsigned char> image(4096);
  uint32_t used = 0;
  EXPECT_EQ(d.ExportCommonSafe(image.data(), static_cast<uint32_t>(image.size()), used), 1);
  image.resize(used);
  return image;
}

std::string DictFileAfter() {
  return WriteTextFile("refill-dict",
                       "<?xml version=\"1.0\"?>\r\n<root><fields>"
                       "<field id='10' name='f10'/><field id='11' name='f11'/>"
                       "<field id='12' name='f12'/><field id='13' name='f13'/>"
                       "</fields><sessions><session>"
                       "<request id='4'><f13/><f12/><f10/></request>"
                       "<response id='5'><f10/></response>"
                       "</session></sessions></root>\r\n");
}

// Structure 4 displayed as 12, 10, 11 (dictionary columns 2, 0 and 1).
std::string MapperFile() {
  return WriteTextFile("refill-mapper",
                       "<?xml version=\"1.0\"?>\r\n<FielderMapper><OrdersMapper>"
                       "<Mapper ID=\"4\" Seq=\"12,10\"/>"
                       "</OrdersMapper></FielderMapper>\r\n");
}

struct Refill {
  const char* name;
  bool mappedBefore;
  std::function<void(TestDict&)> call;
  // Structure 4 afterwards, as the message sees it: its field numbers (empty: gone), the
  // dictionary column that holds the first of them, and the dictionary column that displayed
  // column 1 reads.
  std::vector<uint16_t> fields;
  uint16_t firstAt;
  uint16_t secondAt;
};

const std::vector<Refill>& Refills() {
  static const std::vector<Refill> table = {
      {"ImportFromXML",
       false,
       [](TestDict& d) { EXPECT_EQ(d.ImportFromXML(DictFileAfter().c_str()), 1); },
       {13, 12, 10},
       0,
       1},
      {"ImportCommon",
       false,
       [](TestDict& d) {
         const std::vector<unsigned char> image = FullImage();
         EXPECT_EQ(d.ImportCommon(image.data(), static_cast<uint32_t>(image.size())), 1);
       },
       {13, 12, 10},
       0,
       1},
      {"ImportCommonAndGetUsed",
       true,
       [](TestDict& d) {
         const std::vector<unsigned char> image = FullImage();
         uint32_t used = 0;
         EXPECT_EQ(
             d.ImportCommonAndGetUsed(image.data(), static_cast<uint32_t>(image.size()), used), 1);
       },
       {13, 12, 10},
       0,
       1},
      {"ImportCommonSafe",
       false,
       [](TestDict& d) {
         const std::vector<unsigned char> image = BaseImage();
         uint32_t used = 0;
         EXPECT_EQ(d.ImportCommonSafe(image.data(), static_cast<uint32_t>(image.size()), used), 1);
       },
       {13, 12, 10},
       0,
       1},
      {"ResetContent", true, [](TestDict& d) { d.ResetContent(); }, {}, 0, 1},
      {"RegisterStruct",
       false,
       [](TestDict& d) {
         const uint16_t ids[] = {4, 5}, four[] = {13, 12, 10};
         EXPECT_EQ(d.RegisterStruct(ids, 2), 1);
         EXPECT_EQ(d.RegisterStructField(4, four, 3), 1);
       },
       {13, 12, 10},
       0,
       1},
      {"OverrideRequestStructField",
       false,
       [](TestDict& d) {
         const uint16_t more[] = {13};
         EXPECT_EQ(d.OverrideRequestStructField(4, more, 1, 1), 1);
       },
       {10, 11, 12, 13},
       0,
       1},
      {"CompressDict",
       false,
       [](TestDict& d) { EXPECT_EQ(d.CompressDict(), 1); },
       {10, 11, 12},
       0,
       1},
      {"LoadFieldsMapper, a first mapping",
       false,
       [](TestDict& d) { EXPECT_EQ(d.LoadFieldsMapper(MapperFile().c_str(), 1), 1); },
       {12, 10, 11},
       2,
       0},
      {"LoadFieldsMapper, a mapping replaced",
       true,
       [](TestDict& d) { EXPECT_EQ(d.LoadFieldsMapper(MapperFile().c_str(), 1), 1); },
       {12, 10, 11},
       2,
       0},
      {"LoadFieldsMapper, the mapping emptied",
       true,
       [](TestDict& d) { EXPECT_EQ(d.LoadFieldsMapper(nullptr, 1), 1); },
       {10, 11, 12},
       0,
       1},
  };
  return table;
}

// Line 0 a return header, line 1 a row of items long enough for the reads that look 16
// characters ahead.
const char* const kValues[] = {"a-first-value", "b-second-value", "c-third-value"};
std::string Answer() {
  return std::string("0|ok|1|||\r\n") + kValues[0] + "|" + kValues[1] + "|" + kValues[2] + "|\r\n" +
         '\0';
}

void ExpectStructure(CQdCommon& m, const Refill& r) {
  ASSERT_EQ(m.GetFieldNum(), static_cast<long>(r.fields.size()));
  for (size_t i = 0; i < r.fields.size(); ++i) {
    EXPECT_EQ(m.GetFieldID(static_cast<uint16_t>(i)), r.fields[i]) << i;
  }
  EXPECT_EQ(m.GetStructID(), r.fields.empty() ? 0 : 4);
}

TEST(DictRefill, ABindingAfterARefillFindsTheStructureAgain) {
  for (const Refill& r : Refills()) {
    SCOPED_TRACE(r.name);
    TestDict d;
    FillBefore(d, r.mappedBefore);
    const uint32_t before = d.GetChangeCount();
    Buffer buf(256);
    CQdCommon m(&d);
    ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
    ASSERT_EQ(m.SetItemValue(10, "x"), 1);
    r.call(d);
    EXPECT_NE(d.GetChangeCount(), before);
    if (r.fields.empty()) {
      EXPECT_EQ(m.CreateStruct(4, buf.data(), buf.size()), -1) << "gone: an unknown number";
      EXPECT_EQ(m.GetStructID(), 0);
      EXPECT_EQ(m.GetMaxBufferLen(), 0u);
      continue;
    }
    ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
    ExpectStructure(m, r);
    ASSERT_EQ(m.SetItemValue(r.fields[0], "v"), 1);
    EXPECT_EQ(ItemByField(m, r.fields[0]), "v");
    ASSERT_EQ(m.AddLine(), 1);

    std::string text = Answer();
    Buffer in(text.size());
    text.copy(in.data(), text.size());
    ASSERT_EQ(m.CreateStructToRead(4, in.data(), in.size()), 0);
    EXPECT_EQ(ItemByField(m, r.fields[0]), kValues[r.firstAt]);
    EXPECT_EQ(m.GetReturnNo(), 0);
  }
}

// A message used, not bound again, after the refill: its next operation finds the structure
// again; where it is gone the message goes on without one, as CreateNoDict leaves it.
TEST(DictRefill, AMessageUsedAfterARefillFindsTheStructureAgain) {
  for (const Refill& r : Refills()) {
    SCOPED_TRACE(r.name);
    TestDict d;
    FillBefore(d, r.mappedBefore);
    std::string text = Answer();
    Buffer in(text.size());
    text.copy(in.data(), text.size());
    CQdCommon reader(&d);
    ASSERT_EQ(reader.CreateStructToRead(4, in.data(), in.size()), 0);
    // The field hint and the cursor of an in-order read, and its short way to column 1.
    ASSERT_NE(ItemByField(reader, 10), "<null>");
    ASSERT_NE(Item(reader, 0), "<null>");
    Buffer out(256);
    CQdCommon writer(&d);
    ASSERT_EQ(writer.CreateStruct(4, out.data(), out.size()), 0);
    ASSERT_EQ(writer.SetItemValue(10, "x"), 1);

    r.call(d);

    EXPECT_EQ(Item(reader, 1), kValues[r.secondAt]) << "column 1 as the mapping has it now";
    EXPECT_EQ(reader.GetReturnNo(), 0);
    ExpectStructure(reader, r);
    ExpectStructure(writer, r);
    if (r.fields.empty()) {
      EXPECT_EQ(ItemByField(reader, 10), "<null>");
      EXPECT_EQ(Item(reader, 0), kValues[0]) << "reading by column goes on";
      EXPECT_EQ(writer.SetItemValue(10, "v"), 0);
      EXPECT_EQ(writer.GetLastCommonError(), kQdErrNoField);
      EXPECT_EQ(writer.AddLine(), 1);
      continue;
    }
    EXPECT_EQ(ItemByField(reader, r.fields[0]), kValues[r.firstAt]);
    EXPECT_EQ(writer.SetItemValue(r.fields[0], "v"), 1);
    EXPECT_EQ(ItemByField(writer, r.fields[0]), "v");
  }
}

// SetDict changes the dictionary as a refill does: the structure is the new one's.
TEST(DictRefill, SetDictToADictionaryWithoutTheStructureLeavesNone) {
  TestDict d, other;
  FillBefore(d, false);
  ASSERT_TRUE(BuildDict(other, Fields({10}), {{6, {10}}}));
  Buffer buf(64);
  CQdCommon m(&d);
  ASSERT_EQ(m.CreateStruct(4, buf.data(), buf.size()), 0);
  m.SetDict(&other);
  EXPECT_EQ(m.GetStructID(), 0);
  EXPECT_EQ(m.GetFieldNum(), 0);
  EXPECT_EQ(m.SetItemValue(10, "v"), 0);
  m.SetDict(nullptr);
  EXPECT_EQ(m.GetStructInfo(), nullptr);
  EXPECT_EQ(m.AddItemValue("still bound"), 1);
}

// A nested message whose dictionary was refilled carries the structure its dictionary has now.
TEST(DictRefill, ANestedMessageCarriesItsStructureAsItsDictionaryHasItNow) {
  TestDict d;
  FillBefore(d, false);
  Buffer inner(64), outer(256);
  CQdCommon nested(&d), m(&d);
  ASSERT_EQ(nested.CreateStruct(4, inner.data(), inner.size()), 0);
  const uint16_t four[] = {13, 12, 10};
  const uint16_t ids[] = {4, 5};
  ASSERT_EQ(d.RegisterStruct(ids, 2), 1);
  ASSERT_EQ(d.RegisterStructField(4, four, 3), 1);
  ASSERT_EQ(m.CreateNoDict(outer.data(), outer.size()), 0);
  ASSERT_EQ(m.AddItemQdCommonValue(&nested), 1);
  // Structure 4, then the Base64 text of 13, 12, 10 as 2-byte little-endian numbers.
  EXPECT_EQ(Text(m).substr(0, 11), "4|DQAMAAoA|");
}

}  // namespace
