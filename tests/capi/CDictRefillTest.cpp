// A C message whose dictionary handle is imported into again while the message lives: the next
// binding, and the next use without one, work on the structure as the new content has it
// (under AddressSanitizer and valgrind a record of the old content used after its release is
// reported; elsewhere the new content's other field list shows a stale record).
#include <gtest/gtest.h>

#include <string>

#include "capi/vivozuzar_c.h"
#include "tests/support/TextFile.h"

namespace {

// A dictionary file whose request (4, or id) lists the given field elements.
std::string DictFile(const std::string& name, const std::string& request,
                     const std::string& id = "4") {
  return WriteTextFile("c-refill-" + name,
                       "<?xml version=\"1.0\"?>\r\n<root><fields>"
                       "<field id='10' name='f10'/><field id='11' name='f11'/>"
                       "<field id='12' name='f12'/><field id='13' name='f13'/>"
                       "</fields><sessions><session>"
                       "<request id='" +
                           id + "'>" + request + "</request><response id='" +
                           std::to_string(std::stoi(id) + 1) +
                           "'><f10/></response>"
                           "</session></sessions></root>\r\n");
}

std::string TextByField(vz_message* m, uint16_t field) {
  char out[64];
  size_t length = 0;
  const int status =
      vz_message_get_text_by_field(m, field, VZ_ITEM_PLAIN, out, sizeof out, &length);
  return status == VZ_OK ? std::string(out, length) : "<" + std::to_string(status) + ">";
}

TEST(CDictRefill, AMessageFindsItsStructureInTheImportedContent) {
  vz_dict* dict = nullptr;
  ASSERT_EQ(vz_dict_create(0, 0, &dict), VZ_OK);
  ASSERT_EQ(vz_dict_import_file(dict, DictFile("before", "<f10/><f11/><f12/>").c_str()), VZ_OK);
  vz_message* m = nullptr;
  ASSERT_EQ(vz_message_create(dict, nullptr, &m), VZ_OK);
  char buf[256];

  // Bound, used, then the content replaced: bound again to the same structure.
  ASSERT_EQ(vz_message_bind_write(m, 4, buf, sizeof buf), VZ_OK);
  ASSERT_EQ(vz_message_set_text(m, 11, "x", VZ_ITEM_PLAIN), VZ_OK);
  ASSERT_EQ(vz_dict_import_file(dict, DictFile("after", "<f13/><f12/><f10/>").c_str()), VZ_OK);
  ASSERT_EQ(vz_message_bind_write(m, 4, buf, sizeof buf), VZ_OK);
  EXPECT_EQ(vz_message_set_text(m, 13, "v", VZ_ITEM_PLAIN), VZ_OK);
  EXPECT_EQ(TextByField(m, 13), "v");
  EXPECT_EQ(vz_message_add_line(m), VZ_OK);
  EXPECT_EQ(std::string(buf), "v|||\r\n");

  // Used without binding again after the next import: the old list's field is gone.
  ASSERT_EQ(vz_message_bind_write(m, 4, buf, sizeof buf), VZ_OK);
  ASSERT_EQ(vz_message_set_text(m, 13, "w", VZ_ITEM_PLAIN), VZ_OK);
  ASSERT_EQ(vz_dict_import_file(dict, DictFile("again", "<f11/><f10/>").c_str()), VZ_OK);
  EXPECT_EQ(vz_message_set_text(m, 13, "y", VZ_ITEM_PLAIN), VZ_E_MESSAGE);
  EXPECT_EQ(vz_message_set_text(m, 11, "z", VZ_ITEM_PLAIN), VZ_OK);
  EXPECT_EQ(TextByField(m, 11), "z");

  // A received answer read after an import: the header and the rows by field number.
  const std::string answer = std::string("0|ok|1|||\r\nrow-value-one|row-value-two|\r\n");
  ASSERT_EQ(vz_message_bind_read(m, 4, answer.data(), answer.size()), VZ_OK);
  ASSERT_EQ(vz_dict_import_file(dict, DictFile("last", "<f12/><f13/>").c_str()), VZ_OK);
  int32_t returnNo = -1;
  EXPECT_EQ(vz_message_return_no(m, &returnNo), VZ_OK);
  EXPECT_EQ(returnNo, 0);
  EXPECT_EQ(TextByField(m, 13), "row-value-two");

  // The structure gone: the bound message goes on without one; a new binding is refused.
  ASSERT_EQ(vz_dict_import_file(dict, DictFile("gone", "<f12/>", "6").c_str()), VZ_OK);
  EXPECT_EQ(TextByField(m, 12), "<" + std::to_string(VZ_E_NOT_FOUND) + ">");
  char item[32];
  size_t length = 0;
  EXPECT_EQ(vz_message_get_text(m, 1, VZ_ITEM_PLAIN, item, sizeof item, &length), VZ_OK);
  EXPECT_EQ(std::string(item, length), "row-value-two");
  EXPECT_EQ(vz_message_return_no(m, &returnNo), VZ_OK);
  EXPECT_EQ(vz_message_bind_read(m, 4, answer.data(), answer.size()), VZ_E_NOT_FOUND);
  EXPECT_EQ(vz_message_bind_write(m, 4, buf, sizeof buf), VZ_E_NOT_FOUND);

  vz_message_free(m);
  vz_dict_free(dict);
}

}  // namespace
