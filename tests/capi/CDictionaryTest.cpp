// The dictionary imports of the C interface: a failed import leaves the dictionary as it was and
// says why (vz_dict_last_error), and the messages over a dictionary follow it when an import
// replaces it (run under AddressSanitizer, a message that kept the old dictionary shows).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capi/vivozuzar_c.h"
#include "tests/support/TextFile.h"

namespace {

std::vector<unsigned char> ImageOf(const vz_dict* dict) {
  size_t length = 0;
  EXPECT_EQ(vz_dict_export_image(dict, nullptr, 0, &length), VZ_E_TOO_SMALL);
  std::vector<unsigned char> bytes(length);
  EXPECT_EQ(vz_dict_export_image(dict, bytes.data(), bytes.size(), &length), VZ_OK);
  return bytes;
}

// The report of the last failed import, or the status where there is none.
std::string LastError(const vz_dict* dict) {
  char text[512];
  size_t length = 0;
  const int status = vz_dict_last_error(dict, text, sizeof text, &length);
  return status == VZ_OK ? std::string(text, length) : vz_status_text(status);
}

struct QuoteDict {
  vz_dict* dict = nullptr;
  QuoteDict() {
    EXPECT_EQ(vz_dict_create(0, 0, &dict), VZ_OK);
    EXPECT_EQ(vz_dict_import_file(dict, SourceFile("examples/quote-dict.xml").c_str()), VZ_OK);
    EXPECT_EQ(vz_dict_load_mapper(dict, SourceFile("examples/quote-mapper.xml").c_str(), 1), VZ_OK);
  }
  ~QuoteDict() { vz_dict_free(dict); }
};

TEST(CDictionary, FailedImportsKeepTheDictionaryAndSayWhy) {
  QuoteDict q;
  const std::vector<unsigned char> loaded = ImageOf(q.dict);
  const std::string missing = SourceFile("examples/quote-dcit.xml");
  const std::string unknownField = SourceFile("tests/fixtures/qdtool/input/bad-unknown-field.xml");
  const std::string unclosed = SourceFile("tests/fixtures/qdtool/input/bad-unclosed.xml");
  const std::string directory = SourceFile("examples");
  struct Case {
    const char* name;
    std::string path;  // empty: the image cut to 100 bytes
    int status;
    std::string report;
  } cases[] = {
      {"a typo in the path", missing, VZ_E_FILE, missing + ": cannot be opened or read"},
      {"a directory", directory, VZ_E_FILE, directory + ": cannot be opened or read"},
      {"a field no <field> defines", unknownField, VZ_E_FILE,
       unknownField +
           ":10: refused: <request id=\"4\"> names the field 'nosuch', which no <field> defines"},
      {"an element never closed", unclosed, VZ_E_FILE,
       unclosed + ":5: refused: <root> of line 1 is never closed"},
      {"a cut image", "", VZ_E_INVALID, "the image does not read whole within its 100 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = c.path.empty() ? vz_dict_import_image(q.dict, loaded.data(), 100, nullptr)
                                      : vz_dict_import_file(q.dict, c.path.c_str());
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(LastError(q.dict), c.report);
    EXPECT_TRUE(ImageOf(q.dict) == loaded);  // tables, version, build number and mapping
  }

  // The report follows the text-out rules; a successful import has none.
  size_t length = 0;
  EXPECT_EQ(vz_dict_last_error(q.dict, nullptr, 0, &length), VZ_E_TOO_SMALL);
  EXPECT_EQ(length, cases[4].report.size());
  EXPECT_EQ(vz_dict_import_image(q.dict, loaded.data(), loaded.size(), nullptr), VZ_OK);
  EXPECT_EQ(LastError(q.dict),
            "VZ_E_NOT_FOUND: no such structure, field, column, line, "
            "cache entry or next page");
}

// The field numbers of structure 11 as the lookups give them (through the mapping).
std::vector<uint16_t> AnswerFields(const vz_dict* dict) {
  std::vector<uint16_t> fields;
  uint16_t count = 0, field = 0;
  EXPECT_EQ(vz_dict_field_count(dict, 11, &count), VZ_OK);
  for (uint16_t c = 0; c < count && vz_dict_field_id(dict, 11, c, &field) == VZ_OK; ++c)
    fields.push_back(field);
  return fields;
}

TEST(CDictionary, AFileImportKeepsTheMappingAndAnImageBringsItsOwn) {
  QuoteDict q;
  const std::vector<uint16_t> mapped = AnswerFields(q.dict);
  const std::vector<unsigned char> withMapping = ImageOf(q.dict);
  ASSERT_EQ(vz_dict_import_file(q.dict, SourceFile("examples/quote-dict.xml").c_str()), VZ_OK);
  EXPECT_EQ(AnswerFields(q.dict), mapped);

  vz_dict* bare = nullptr;
  ASSERT_EQ(vz_dict_create(0, 0, &bare), VZ_OK);
  ASSERT_EQ(vz_dict_import_file(bare, SourceFile("examples/quote-dict.xml").c_str()), VZ_OK);
  ASSERT_NE(AnswerFields(bare), mapped);
  ASSERT_EQ(vz_dict_import_image(bare, withMapping.data(), withMapping.size(), nullptr), VZ_OK);
  EXPECT_EQ(AnswerFields(bare), mapped);
  vz_dict_free(bare);
}

// A message bound for writing sees a failed import leave its dictionary and a successful one
// replace it; it then writes and reads through the new dictionary's structure. A message whose
// structure the new dictionary lacks goes on without one: by column, not by field number.
TEST(CDictionary, MessagesFollowTheDictionaryAcrossImports) {
  QuoteDict q;
  vz_message* writer = nullptr;
  vz_message* reader = nullptr;
  ASSERT_EQ(vz_message_create(q.dict, nullptr, &writer), VZ_OK);
  ASSERT_EQ(vz_message_create(q.dict, nullptr, &reader), VZ_OK);
  char buffer[256];
  ASSERT_EQ(vz_message_bind_write(writer, 4, buffer, sizeof buffer), VZ_OK);
  const std::string answer = "0|ok|1|||\r\nA1|\r\n";
  ASSERT_EQ(vz_message_bind_read(reader, 11, answer.data(), answer.size()), VZ_OK);

  EXPECT_EQ(vz_dict_import_file(q.dict, SourceFile("examples/no-such-dict.xml").c_str()),
            VZ_E_FILE);
  uint16_t columns = 0;
  EXPECT_EQ(vz_dict_field_count(q.dict, 4, &columns), VZ_OK);
  EXPECT_EQ(columns, 4);

  // Structure 4 of the new dictionary lists two other fields; it has no structure 11.
  const std::string small = WriteTextFile(
      "c-dict-small",
      "<root><version>2.00</version><fields>"
      "<field id='10' name='code' desc='code'/><field id='11' name='name' desc='name'/>"
      "</fields><sessions><session><request id='4'><code/><name/></request>"
      "<response id='5'><code/></response></session></sessions></root>");
  ASSERT_EQ(vz_dict_import_file(q.dict, small.c_str()), VZ_OK);

  EXPECT_EQ(vz_message_set_text(writer, 11, "abc", VZ_ITEM_PLAIN), VZ_OK);
  EXPECT_EQ(vz_message_set_long(writer, 10, 42), VZ_OK);
  char text[32];
  size_t n = 0;
  EXPECT_EQ(vz_message_get_text_by_field(writer, 11, VZ_ITEM_PLAIN, text, sizeof text, &n), VZ_OK);
  EXPECT_EQ(std::string(text, n), "abc");
  EXPECT_EQ(vz_message_get_text(writer, 0, VZ_ITEM_PLAIN, text, sizeof text, &n), VZ_OK);
  EXPECT_EQ(std::string(text, n), "42");
  EXPECT_EQ(vz_message_add_line(writer), VZ_OK);
  EXPECT_EQ(std::string(buffer), "42|abc|\r\n");

  EXPECT_EQ(vz_message_get_text_by_field(reader, 10, VZ_ITEM_PLAIN, text, sizeof text, &n),
            VZ_E_NOT_FOUND);
  EXPECT_EQ(vz_message_get_text(reader, 0, VZ_ITEM_PLAIN, text, sizeof text, &n), VZ_OK);
  EXPECT_EQ(std::string(text, n), "A1");
  EXPECT_EQ(vz_message_bind_read(reader, 5, answer.data(), answer.size()), VZ_OK);
  EXPECT_EQ(vz_message_get_text_by_field(reader, 10, VZ_ITEM_PLAIN, text, sizeof text, &n), VZ_OK);
  EXPECT_EQ(std::string(text, n), "A1");

  vz_message_free(reader);
  vz_message_free(writer);
}

}  // namespace
