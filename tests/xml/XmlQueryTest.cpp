/*
 * Checks how a loaded document is searched and how its contents live from one load to the next.
 * The XmlQuery tests load kDoc afresh and look up nodes, texts and attributes in it by path, by
 * name or by walking the links. The lifecycle tests use documents of their own, because they load,
 * fail and clear in a set order and check what remains after each step.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xml/XmlDocument.h"

using vz::CXmlAttrib;
using vz::CXmlDocument;
using vz::CXmlNode;
using vz::XML_NODE_DECL;

namespace {

// The oddities serve the tests: the first field has "id" and "ID", "a" occurs twice with different
// children, and "blank", "self", "none" and "mixed" each lack a text as first child. Changing one
// can empty a test of its meaning.
const char kDoc[] =
    "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"
    "<root>\r\n"
    "  <version> 1.5 </version>\r\n"
    "  <fields>\r\n"
    "    <field id=\"1\" name=\"code\" ID=\"2\"/>\r\n"
    "    <field id=\"3\"/>\r\n"
    "  </fields>\r\n"
    "  <a><b/></a><a><c/></a>\r\n"
    "  <blank>  \r\n </blank><self/><none></none>\r\n"
    "  <mixed><x/>later</mixed>\r\n"
    "</root>\r\n";

class XmlQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    // strlen leaves out the closing zero byte. If this load fails, the fatal assertion keeps the
    // test body from running.
    ASSERT_EQ(doc.LoadBuffer(kDoc, static_cast<int32_t>(std::strlen(kDoc))), 1);
  }
  CXmlDocument doc;
};

}  // namespace

TEST_F(XmlQuery, PathsIgnoreExtraSlashesBlanksAndCase) {
  CXmlNode* field = doc.SelectNode("root/fields/field");
  ASSERT_NE(field, nullptr);
  EXPECT_STREQ(doc.GetAttrib(field, "name"), "code");
  const char* same[] = {"/root/fields/field",     "root/fields/field/",    "root//fields///field",
                        " root / fields /field ", "\troot/fields\t/field", "ROOT/Fields/FIELD"};
  for (const char* path : same) EXPECT_EQ(doc.SelectNode(path), field) << path;
  // The first three hold no name once slashes and blanks are gone. "fields" exists, but a path
  // starts at the top level and is not searched for deeper down.
  const char* none[] = {"", "///", " / ", "root/nothing", "fields", "root/fields/field/x"};
  for (const char* path : none) EXPECT_EQ(doc.SelectNode(path), nullptr) << path;
  EXPECT_EQ(doc.SelectNode(nullptr), nullptr);
  // A null parent stands for the top level.
  EXPECT_EQ(doc.SelectNode("root"), doc.FindChild(nullptr, "root"));
}

TEST_F(XmlQuery, PathCopyLeavesTheCallersTextAlone) {
  char path[] = "root / fields /";
  EXPECT_NE(doc.SelectNode(path), nullptr);
  EXPECT_STREQ(path, "root / fields /");
}

TEST_F(XmlQuery, DeclarationIsATopLevelNodeWithAttributes) {
  CXmlNode* decl = doc.SelectNode("xml");
  ASSERT_NE(decl, nullptr);
  EXPECT_EQ(decl->type, XML_NODE_DECL);
  EXPECT_STREQ(doc.GetAttrib(decl, "Encoding"), "gb2312");
  EXPECT_EQ(doc.GetFirstChild(decl), nullptr);
}

// The search goes down into the first "a" and does not return to its sibling when "c" is not found
// there.
TEST_F(XmlQuery, FirstMatchAtEachLevelIsNeverReconsidered) {
  EXPECT_NE(doc.SelectNode("root/a/b"), nullptr);
  EXPECT_EQ(doc.SelectNode("root/a/c"), nullptr);  // only the second "a" has a "c"
}

TEST_F(XmlQuery, TextOfTheFirstChildOnly) {
  EXPECT_STREQ(doc.GetTextByPath("root/version"), "1.5");
  // A text of blanks makes no node, so the first three have no child at all; "mixed" starts with
  // an element, and the last path finds nothing.
  const char* noText[] = {"root/blank", "root/self", "root/none", "root/mixed", "root/missing"};
  for (const char* path : noText) EXPECT_EQ(doc.GetTextByPath(path), nullptr) << path;
  EXPECT_EQ(doc.GetText(nullptr), nullptr);
  EXPECT_EQ(doc.SelectNode("root/blank")->firstChild, nullptr);
  // The text after <x/> is there, just not the first child.
  CXmlNode* mixed = doc.SelectNode("root/mixed");
  EXPECT_STREQ(mixed->firstChild->nextSibling->name, "later");
}

TEST_F(XmlQuery, FindChildSkipsTextsAndComparesIgnoringCase) {
  CXmlNode* root = doc.SelectNode("root");
  EXPECT_EQ(doc.FindChild(root, "FIELDS"), doc.SelectNode("root/fields"));
  EXPECT_EQ(doc.FindChild(root, nullptr), nullptr);
  CXmlNode* mixed = doc.SelectNode("root/mixed");
  EXPECT_EQ(doc.FindChild(mixed, "later"), nullptr);  // a text is never found by name
  // "version" is a child of root, and a null parent looks only among the top-level nodes.
  EXPECT_EQ(doc.FindChild(nullptr, "version"), nullptr);
}

TEST_F(XmlQuery, AttributesByNameAndInOrder) {
  CXmlNode* field = doc.SelectNode("root/fields/field");
  EXPECT_STREQ(doc.GetAttrib(field, "ID"), "1");  // two of one name: the first
  EXPECT_EQ(doc.FindAttrib(field, "id"), doc.GetFirstAttrib(field));
  EXPECT_EQ(doc.GetAttrib(field, "desc"), nullptr);
  EXPECT_EQ(doc.GetAttrib(nullptr, "id"), nullptr);
  std::string names;
  for (CXmlAttrib* a = doc.GetFirstAttrib(field); a; a = doc.GetNextAttrib(a)) {
    names += std::string(a->name) + ";";
  }
  // The walk gives both spellings as written and in document order, although a lookup by name
  // treats them as one.
  EXPECT_EQ(names, "id;name;ID;");
  EXPECT_EQ(doc.GetFirstAttrib(nullptr), nullptr);
  EXPECT_EQ(doc.GetNextAttrib(nullptr), nullptr);
  // The walking calls take null and return null, so a chain of them can run off the end of a list.
  EXPECT_EQ(doc.GetNextSibling(nullptr), nullptr);
  // Walking the list from its first element visits the texts between too.
  CXmlNode* second = doc.GetNextSibling(field);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(doc.GetAttrib(second, "id"), "3");
  // The line breaks and blanks around the fields made no text nodes, so the second field is the
  // last sibling.
  EXPECT_EQ(doc.GetNextSibling(second), nullptr);
}

TEST(XmlDocumentLifecycle, EmptyDocumentAnswersNothing) {
  CXmlDocument doc;
  EXPECT_EQ(doc.GetFirstChild(nullptr), nullptr);
  EXPECT_EQ(doc.SelectNode("root"), nullptr);
  ASSERT_EQ(doc.LoadBuffer("", 0), 1);
  EXPECT_EQ(doc.GetFirstChild(nullptr), nullptr);
  ASSERT_EQ(doc.LoadBuffer("  \n", 3), 1);
  EXPECT_EQ(doc.GetTextByPath("root"), nullptr);
}

// A null buffer or a negative length is turned away before the old tree is touched. Once parsing
// has begun the old tree is lost, even if the new text fails; the document can then be loaded
// again.
TEST(XmlDocumentLifecycle, EarlyRejectionKeepsTheDocumentAndFailureEmptiesIt) {
  CXmlDocument doc;
  ASSERT_EQ(doc.LoadBuffer("<r/>", 4), 1);
  EXPECT_EQ(doc.LoadBuffer(nullptr, 4), 0);
  EXPECT_EQ(doc.LoadBuffer("<s/>", -1), 0);
  EXPECT_NE(doc.SelectNode("r"), nullptr);
  EXPECT_EQ(doc.LoadBuffer("<s>", 3), 0);
  EXPECT_EQ(doc.SelectNode("r"), nullptr);
  EXPECT_EQ(doc.GetFirstChild(nullptr), nullptr);
  ASSERT_EQ(doc.LoadBuffer("<t/>", 4), 1);
  EXPECT_NE(doc.SelectNode("t"), nullptr);
  doc.Clear();
  EXPECT_EQ(doc.SelectNode("t"), nullptr);
}

TEST(XmlDocumentLifecycle, LengthBoundsTheInput) {
  CXmlDocument doc;
  const char text[] = "<a/><b/>";
  // Four bytes cover exactly "<a/>", so "<b/>" is not seen although it follows in memory.
  ASSERT_EQ(doc.LoadBuffer(text, 4), 1);
  EXPECT_EQ(doc.SelectNode("b"), nullptr);
  EXPECT_EQ(doc.LoadBuffer(text, 3), 0);  // "<a/" cut off
}

TEST(XmlDocumentLifecycle, ReloadFromItsOwnContents) {
  // A value of the loaded document as the next input: it is copied before the old contents go.
  CXmlDocument doc;
  ASSERT_EQ(doc.LoadBuffer("<p x='<z/>'/>", 13), 1);
  // The pointer leads into the document's own storage and holds "<z/>", so it must not be used
  // after the next load.
  char* inner = doc.GetAttrib(doc.SelectNode("p"), "x");
  ASSERT_EQ(doc.LoadBuffer(inner, static_cast<int32_t>(std::strlen(inner))), 1);
  EXPECT_NE(doc.SelectNode("z"), nullptr);
}
