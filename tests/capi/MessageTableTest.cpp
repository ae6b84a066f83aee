// One table of received texts (tests/fixtures/messages/cases.txt) through the library's message
// reader and through the C interface: each text taken with the table's rows and the same values,
// or refused at the table's place (line, item, byte offset) in its words. qdtool and the Python
// module are held to the same table by python/tests/test_message_table.py.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capi/vivozuzar_c.h"
#include "common/MessageReader.h"
#include "dict/QdDict2.h"
#include "tests/support/MessageTable.h"
#include "tests/support/TextFile.h"

namespace {

using message_table::Case;

// What a reader made of a text.
struct Outcome {
  bool accepted = false;
  uint32_t line = 0, column = 0, offset = 0;
  bool offsetKnown = true;  // the C interface's item reads tell no offset
  std::string words;        // empty where the reader has none (the C interface's item reads)
  std::vector<std::vector<std::string>> rows;
};

bool Coded(const Case& c, uint16_t field) {
  for (uint16_t f : c.coded)
    if (f == field) return true;
  return false;
}

// The library's reader, over an exact heap copy of the text: a shape fault anywhere refuses the
// text, else the first item that is no value of its coding does.
Outcome ByReader(const Case& c, const CQdDict2& dict) {
  Outcome o;
  const tagQDSTRUCT_INFO& structure = *dict.GetStructInfoNoMapping(c.structID);
  const uint16_t* fields = structure.pwFieldID;  // a copy: the record is byte-packed
  vz::CMessageReader reader(structure,
                            c.request ? vz::MessageKind::kRequest : vz::MessageKind::kAnswer);
  std::unique_ptr<char[]> copy(new char[c.text.size() + 1]);
  if (!c.text.empty()) std::memcpy(copy.get(), c.text.data(), c.text.size());
  reader.Feed(copy.get(), static_cast<uint32_t>(c.text.size()));
  reader.Finish();
  bool itemFault = false;
  std::vector<unsigned char> value(64);
  vz::LineView line;
  while (reader.Next(&line)) {
    if (!c.request && line.number == 0) continue;
    std::vector<std::string> row;
    for (uint32_t k = 0; k < line.items; ++k) {
      const vz::ItemView item = line.Item(k);
      const unsigned flags =
          Coded(c, fields[k]) ? vz::kItemEnciphered | vz::kItemBase64 : vz::kItemPlain;
      uint32_t n = 0;
      const vz::DecodeResult r = vz::DecodeItem(item, flags, value, &n);
      if (r != vz::DecodeResult::kDecoded && !itemFault) {
        EXPECT_EQ(r, vz::DecodeResult::kInvalid) << c.name;
        itemFault = true;
        o.line = line.number;
        o.column = k;
        o.offset = static_cast<uint32_t>(line.offset + uint64_t(item.text - line.text));
        char words[256];
        vz::DescribeItemFault(line.number, fields[k], flags, words, sizeof words);
        o.words = words;
      }
      row.emplace_back(reinterpret_cast<const char*>(value.data()),
                       r == vz::DecodeResult::kDecoded ? n : 0);
    }
    o.rows.push_back(row);
  }
  EXPECT_FALSE(reader.OutOfMemory()) << c.name;
  const vz::MessageShape& shape = reader.Shape();
  if (shape.fault != vz::ShapeFault::kNone) {
    o.line = shape.line;
    o.column = shape.column;
    o.offset = shape.offset;
    std::string words(reader.Describe(nullptr, 0) + 1, '\0');
    words.resize(reader.Describe(&words[0], static_cast<uint32_t>(words.size())));
    o.words = words;
  } else {
    o.accepted = !itemFault;
  }
  return o;
}

// The C interface: vz_message_check, then every item of every line by column with its flags.
Outcome ByC(const Case& c, vz_dict* dict) {
  Outcome o;
  vz_message_place place{99, 99, 99};
  char words[512];
  size_t length = 0;
  const int check = vz_message_check(dict, c.structID, c.request ? 1 : 0, c.text.data(),
                                     c.text.size(), &place, words, sizeof words, &length);
  if (check == VZ_E_INVALID) {
    EXPECT_EQ(length, std::strlen(words)) << c.name;
    o.line = place.line;
    o.column = place.column;
    o.offset = place.offset;
    o.words = words;
    return o;
  }
  EXPECT_EQ(check, VZ_OK) << c.name;
  vz_message* m = nullptr;
  EXPECT_EQ(vz_message_create(dict, nullptr, &m), VZ_OK);
  EXPECT_EQ(vz_message_bind_read(m, c.structID, c.text.data(), c.text.size()), VZ_OK) << c.name;
  if (c.request) {
    EXPECT_EQ(vz_message_move_to_line(m, 0), VZ_OK) << c.name;
  }
  uint16_t count = 0, field = 0;
  EXPECT_EQ(vz_dict_field_count(dict, c.structID, &count), VZ_OK);
  std::vector<unsigned char> value(65536);
  bool itemFault = false;
  uint32_t number = c.request ? 0 : 1;
  // Row by row with move_next, which reaches every row of an answer of any length and then steps
  // once onto the empty end after the last CR LF, where the last column is missing.
  do {
    size_t n = 0;
    if (!c.request && vz_message_get_bytes(m, uint16_t(count - 1), VZ_ITEM_PLAIN, value.data(),
                                           value.size(), &n) == VZ_E_NOT_FOUND)
      break;
    std::vector<std::string> row;
    for (uint16_t k = 0; k < count; ++k) {
      EXPECT_EQ(vz_dict_field_id(dict, c.structID, k, &field), VZ_OK);
      const int r = vz_message_get_bytes(m, k, Coded(c, field) ? VZ_ITEM_CODED : VZ_ITEM_PLAIN,
                                         value.data(), value.size(), &n);
      if (r != VZ_OK && !itemFault) {
        EXPECT_EQ(r, VZ_E_INVALID) << c.name << " line " << number << " column " << k;
        itemFault = true;
        o.line = number;
        o.column = k;
        o.offsetKnown = false;
      }
      row.emplace_back(reinterpret_cast<const char*>(value.data()), r == VZ_OK ? n : 0);
    }
    o.rows.push_back(row);
    ++number;
  } while (!c.request && vz_message_move_next(m) == VZ_OK);
  vz_message_free(m);
  o.accepted = !itemFault;
  return o;
}

void ExpectAsTheTableSays(const Case& c, const Outcome& o, const char* reader) {
  SCOPED_TRACE(std::string(reader) + ", case " + c.name);
  ASSERT_EQ(o.accepted, c.accepted) << o.words;
  if (c.accepted) {
    EXPECT_EQ(o.rows.size(), c.rows);
    return;
  }
  EXPECT_EQ(o.line, c.line);
  EXPECT_EQ(o.column, c.column);
  if (o.offsetKnown) {
    EXPECT_EQ(o.offset, c.offset);
  }
  if (!o.words.empty() || o.offsetKnown) {
    EXPECT_EQ(o.words, c.words);
  }
}

TEST(MessageTable, EveryReaderTakesOrRefusesEachTextAlike) {
  const std::vector<Case> cases = message_table::ReadCases();
  ASSERT_GE(cases.size(), 20u) << "tests/fixtures/messages/cases.txt";
  CQdDict2 dict;
  ASSERT_EQ(dict.ImportFromXML(SourceFile("examples/quote-dict.xml").c_str()), 1);
  vz_dict* cDict = nullptr;
  ASSERT_EQ(vz_dict_create(0, 0, &cDict), VZ_OK);
  ASSERT_EQ(vz_dict_import_file(cDict, SourceFile("examples/quote-dict.xml").c_str()), VZ_OK);
  for (const Case& c : cases) {
    ASSERT_NE(dict.GetStructInfoNoMapping(c.structID), nullptr) << c.name;
    const Outcome reader = ByReader(c, dict);
    ExpectAsTheTableSays(c, reader, "the message reader");
    const Outcome cInterface = ByC(c, cDict);
    ExpectAsTheTableSays(c, cInterface, "the C interface");
    if (c.accepted && reader.accepted && cInterface.accepted) {
      EXPECT_TRUE(reader.rows == cInterface.rows) << c.name << ": the values differ";
    }
  }
  vz_dict_free(cDict);
}

// The check of the C interface tells the length of a refusal that does not fit, and refuses a
// structure the dictionary lacks.
TEST(MessageTable, TheCheckOfTheCInterfaceTellsWhatDoesNotFit) {
  vz_dict* dict = nullptr;
  ASSERT_EQ(vz_dict_create(0, 0, &dict), VZ_OK);
  ASSERT_EQ(vz_dict_import_file(dict, SourceFile("examples/quote-dict.xml").c_str()), VZ_OK);
  const char text[] = "A1|93015|\r\n";
  char out[8] = "xxxxxxx";
  size_t length = 0;
  EXPECT_EQ(vz_message_check(dict, 9, 0, text, sizeof text - 1, nullptr, out, sizeof out, &length),
            VZ_E_INVALID);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(length, std::strlen("malformed message: line 0 has 2 items, a return header has 5"));
  EXPECT_EQ(vz_message_check(dict, 9, 0, text, sizeof text - 1, nullptr, nullptr, 0, nullptr),
            VZ_E_INVALID);
  EXPECT_EQ(vz_message_check(dict, 999, 0, text, sizeof text - 1, nullptr, nullptr, 0, nullptr),
            VZ_E_NOT_FOUND);
  EXPECT_EQ(vz_message_check(dict, 9, 0, nullptr, 1, nullptr, nullptr, 0, nullptr), VZ_E_ARGUMENT);
  vz_dict_free(dict);
}

}  // namespace
