// The reason and place a failed parse reports: what qdtool's `dict check` builds its line from.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Hex.h"
#include "xml/XmlDocument.h"

using vz::CXmlDocument;
using vz::XmlFault;
using vz::XmlParseFault;

namespace {

// The bytes of text that an offset and a length of the fault mark.
std::string Marked(const std::string& text, uint32_t off, uint32_t len) {
  // A range that reaches past the text gives "(outside)", which equals no expected name, so a
  // wrong offset shows as a plain mismatch.
  return off + len <= text.size() ? text.substr(off, len) : "(outside)";
}

}  // namespace

TEST(XmlFault, EachRefusalSaysWhyAndWhere) {
  struct Case {
    std::string in;
    XmlFault kind;
    // For a refused tag this is the offset of its "<", for refused text its first byte that is not
    // blank, and for an unclosed element the length of the input. In "<a/>\r\n x" the tag takes
    // bytes 0 to 3 and the blanks 4 to 6, so "x" is at 7.
    uint32_t at;
    const char* name;    // the marked element name, or null when not looked at
    const char* attrib;  // the marked attribute name
    const char* open;    // the marked open element
  } cases[] = {
      {"\xEF\xBB\xBF<a/>", XmlFault::kTextAtTop, 0, nullptr, nullptr, nullptr},
      {"<a/>\r\n x", XmlFault::kTextAtTop, 7, nullptr, nullptr, nullptr},
      {"<a>\n text", XmlFault::kTextCutOff, 5, nullptr, nullptr, nullptr},
      {"<a>\n</>", XmlFault::kEndTagNoName, 4, nullptr, nullptr, nullptr},
      {"<a></a", XmlFault::kEndTagCutOff, 3, nullptr, nullptr, nullptr},
      {"<a/></a >", XmlFault::kEndTagAtTop, 4, "a", nullptr, nullptr},
      {"<abc>\n<b></abd\n></b>", XmlFault::kEndTagMismatch, 9, "abd", nullptr, "b"},
      {"<>", XmlFault::kNoName, 0, "", nullptr, nullptr},
      {"<r><ab\n/></r>", XmlFault::kNameAtLineEnd, 3, "ab", nullptr, nullptr},
      {"<r><a bc\n='1'/></r>", XmlFault::kNameAtLineEnd, 3, "a", "bc", nullptr},
      {"<r><a =\"1\"/></r>", XmlFault::kBadTagEnd, 3, "a", nullptr, nullptr},
      {"<r><a b/></r>", XmlFault::kAttribNoEquals, 3, "a", "b", nullptr},
      {"<r><a b=c/></r>", XmlFault::kAttribNotQuoted, 3, "a", "b", nullptr},
      {"<r><a b='c/></r>", XmlFault::kAttribNotClosed, 3, "a", "b", nullptr},
      {"<r><a?></r>", XmlFault::kBadTagEnd, 3, "a", nullptr, nullptr},
      {"<?x/>", XmlFault::kBadTagEnd, 0, "x", nullptr, nullptr},
      {"<r>\n<s>\n</s>", XmlFault::kUnclosed, 12, nullptr, nullptr, "r"},
  };
  for (const auto& c : cases) {
    // A new document and fault for each case, so no field can pass on a value left by an earlier
    // one.
    CXmlDocument doc;
    XmlParseFault fault;
    EXPECT_EQ(doc.LoadBuffer(c.in.data(), static_cast<int32_t>(c.in.size()), &fault), 0)
        << Hex(c.in);
    EXPECT_EQ(fault.kind, c.kind) << Hex(c.in);
    EXPECT_EQ(fault.at, c.at) << Hex(c.in);
    // Null skips the check, but "" does not: for "<>" the marked name must have length zero.
    if (c.name) {
      EXPECT_EQ(Marked(c.in, fault.name, fault.nameLength), c.name) << Hex(c.in);
    }
    if (c.attrib) {
      EXPECT_EQ(Marked(c.in, fault.attrib, fault.attribLength), c.attrib) << Hex(c.in);
    }
    // The open element is the innermost one still open: "b" when "</abd" meets it, but "r" in the
    // last case, where "s" has already been closed.
    if (c.open) {
      EXPECT_EQ(Marked(c.in, fault.open, fault.openLength), c.open) << Hex(c.in);
    }
  }
}

TEST(XmlFault, AcceptedTextLeavesNoFault) {
  const std::string text = "<r><a b='1'/>text</r>";
  CXmlDocument doc;
  XmlParseFault fault;
  // Preset to a real fault, so the test passes only if a successful load itself resets the kind.
  fault.kind = XmlFault::kMemory;
  EXPECT_EQ(doc.LoadBuffer(text.data(), static_cast<int32_t>(text.size()), &fault), 1);
  EXPECT_EQ(fault.kind, XmlFault::kNone);
}
