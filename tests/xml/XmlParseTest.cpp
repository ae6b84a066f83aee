#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/Hex.h"
#include "tests/support/XmlDump.h"
#include "xml/XmlDocument.h"

using vz::CXmlDocument;
using vz::CXmlNode;
using vz::XML_NODE_DECL;
using vz::XML_NODE_ELEMENT;
using vz::XML_NODE_EMPTY;
using vz::XML_NODE_TEXT;

namespace {

int Load(CXmlDocument* doc, const std::string& text) {
  return doc->LoadBuffer(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace

TEST(XmlParse, AcceptedTextsGiveTheseTrees) {
  struct Case {
    std::string in, tree;
  } cases[] = {
      {"", ""},
      {" \r\n\t ", ""},
      {"<a/>", "a[]/"},
      {"<?xml version=\"1.0\" encoding='gbk'?>\r\n<root/>",
       "?xml[version=\"1.0\",encoding=\"gbk\"] root[]/"},
      {"<?pi?><a/>", "?pi[] a[]/"},
      {"<a></A>", "a[]{}"},  // end tags compare ignoring case
      {"<a></ a \t>", "a[]{}"},
      {"<a b='x\"y' c=\"p'q\"/>", "a[b=\"x\"y\",c=\"p'q\"]/"},
      {"<a b = '1'\r\n\tc=\"\"/>", "a[b=\"1\",c=\"\"]/"},
      {"<a b='1'c='2'/>", "a[b=\"1\",c=\"2\"]/"},
      {"<a \nb='1' \n/>", "a[b=\"1\"]/"},  // a blank before the line break
      {"<a v='<b>\nc'/>", "a[v=\"<b>\nc\"]/"},
      {"<a it's='x'/>", "a[it's=\"x\"]/"},  // the apostrophe does not end a name
      {"<a>  one  two \r\n</a>", "a[]{'one  two'}"},
      {"<a>&amp;&#65;</a>", "a[]{'&amp;&#65;'}"},
      {"<a>1 > 0</a>", "a[]{'1 > 0'}"},
      {"<a> \r\n\t</a>", "a[]{}"},
      {"<a><b/>x<c></c>y</a>", "a[]{b[]/ 'x' c[]{} 'y'}"},
      {"<r><a><b>t</b></a><c/></r>", "r[]{a[]{b[]{'t'}} c[]/}"},
      {"<a>\xB2\xE2\xCA\xD4</a>", "a[]{'\xB2\xE2\xCA\xD4'}"},  // GBK bytes pass through
      {"<!x/>", "!x[]/"},                                      // no special meaning for "<!"
      {std::string("<a/>\0<<<", 7), "a[]/"},                   // a zero byte ends the text
  };
  for (const auto& c : cases) {
    CXmlDocument doc;
    ASSERT_EQ(Load(&doc, c.in), 1) << Hex(c.in);
    EXPECT_EQ(DumpXml(doc), c.tree) << Hex(c.in);
  }
}

TEST(XmlParse, MalformedTextsFailAndLeaveTheDocumentEmpty) {
  const std::string cases[] = {
      "\xEF\xBB\xBF<a/>",  // byte-order mark before the first tag
      "x<a/>",             // character data at the top level
      "<a>",               // element left open
      "<a><b></a></b>",    // crossed pair
      "<a></b>",           // end tag of another name
      "<a></a b>",         // end tag name with a blank inside
      "</a>",              // end tag at the top level
      "<a></>",
      "<a></",
      "<a></a",                          // empty or cut-off end tags
      "<a>text",                         // text cut off by the end
      std::string("<a>te\0xt</a>", 12),  // ... or by a zero byte
      std::string("<a b='x\0'/>", 11),
      "<",
      "<a",
      "<a ",
      "<>",
      "<a/>x",  // cut-off or nameless tags, text after the root
      "<a>< /a>",
      "<a b=c/>",
      "<a b/>",
      "<a b='x/>",
      "<a b=\"x'/>",
      "<a =\"1\"/>",  // attribute faults
      "<a\n/>",
      "<a\r\n/>",
      "<a b\n='1'/>",  // a name ended by a line break
      "<a/ >",
      "<a?>",
      "<?a>",
      "<?a/>",
      "<a b='1'",           // tag ends that do not fit
      "<!-- note --><a/>",  // comments are not understood
      "<r></r><s",          // a node after the root is still parsed
  };
  for (const auto& in : cases) {
    CXmlDocument doc;
    ASSERT_EQ(Load(&doc, "<keep/>"), 1);
    EXPECT_EQ(Load(&doc, in), 0) << Hex(in);
    EXPECT_EQ(doc.GetFirstChild(nullptr), nullptr) << Hex(in);
    EXPECT_EQ(doc.SelectNode("keep"), nullptr) << Hex(in);
  }
}

TEST(XmlParse, TreeLinksAndInvariants) {
  CXmlDocument doc;
  ASSERT_EQ(Load(&doc, "<?xml version='1.0'?><root><a x='1'>t<b/></a> u </root>"), 1);
  CXmlNode* decl = doc.GetFirstChild(nullptr);
  ASSERT_NE(decl, nullptr);
  EXPECT_EQ(decl->type, XML_NODE_DECL);
  EXPECT_EQ(decl->parent, nullptr);
  CXmlNode* root = decl->nextSibling;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->type, XML_NODE_ELEMENT);
  EXPECT_STREQ(root->name, "root");
  EXPECT_EQ(root->nameLength, 4);
  CXmlNode* a = root->firstChild;
  EXPECT_EQ(a->parent, root);
  EXPECT_STREQ(a->name, "a");
  CXmlNode* t = a->firstChild;
  EXPECT_EQ(t->type, XML_NODE_TEXT);
  EXPECT_STREQ(t->name, "t");
  EXPECT_EQ(t->firstAttrib, nullptr);
  EXPECT_EQ(t->firstChild, nullptr);
  CXmlNode* b = t->nextSibling;
  EXPECT_EQ(b->type, XML_NODE_EMPTY);
  EXPECT_EQ(b->parent, a);
  EXPECT_EQ(b->nextSibling, nullptr);
  CXmlNode* u = a->nextSibling;
  EXPECT_STREQ(u->name, "u");
  EXPECT_EQ(u->nameLength, 1);
  EXPECT_EQ(u->nextSibling, nullptr);
  // Creation order is document order.
  const CXmlNode* order[] = {decl, root, a, t, b, u};
  const CXmlNode* n = decl;
  for (const CXmlNode* want : order) {
    EXPECT_EQ(n, want);
    n = n->nextCreated;
  }
  EXPECT_EQ(n, nullptr);
}

TEST(XmlParse, NodeAfterATopLevelElementIsLinkedToNothing) {
  CXmlDocument doc;
  ASSERT_EQ(Load(&doc, "<r></r><s/>"), 1);
  EXPECT_NE(doc.SelectNode("r"), nullptr);
  EXPECT_EQ(doc.SelectNode("s"), nullptr);
  EXPECT_EQ(doc.SelectNode("r")->nextSibling, nullptr);
  // An empty element at the top level closes nothing, so the next node links on.
  ASSERT_EQ(Load(&doc, "<r/><s/>"), 1);
  EXPECT_NE(doc.SelectNode("s"), nullptr);
}

TEST(XmlParse, DeepNestingLoadsAndReleasesWithoutRecursion) {
  const int depth = 200000;
  std::string text;
  text.reserve(static_cast<size_t>(depth) * 8);
  for (int i = 0; i < depth; ++i) text += "<n>";
  text += "leaf";
  for (int i = 0; i < depth; ++i) text += "</n>";
  CXmlDocument doc;
  ASSERT_EQ(Load(&doc, text), 1);
  int levels = 0;
  const CXmlNode* n = doc.GetFirstChild(nullptr);
  for (; n && n->type == XML_NODE_ELEMENT; n = n->firstChild) ++levels;
  EXPECT_EQ(levels, depth);
  ASSERT_NE(n, nullptr);
  EXPECT_STREQ(n->name, "leaf");
  doc.Clear();
  EXPECT_EQ(doc.GetFirstChild(nullptr), nullptr);
}
