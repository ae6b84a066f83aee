// The import's steps name the fault and the element it lies at, and they agree with the verdict
// of CQdDict2::ImportFromXML on the same file: qdtool's `dict check` gives its reasons from them.
#include <gtest/gtest.h>

#include <string>

#include "dict/QdDict2.h"
#include "dict/QdDictXml.h"
#include "tests/support/TextFile.h"

using vz::CXmlDocument;
using vz::CXmlNode;

namespace {

// The field "zero" has no id and so gets number 0. Its name can be found, but a list that refers
// to it is refused.
const char kFields[] =
    "<fields><field id='1' name='code'/><field id='2' name='name'/>"
    "<field name='zero'/></fields>";

// The XML declaration is left out; the same text goes to LoadBuffer and to the file, so both
// routes read identical input.
std::string Root(const std::string& inner) {
  return "<root>" + inner + "</root>";
}

// The element's name, and for a request or response its "id" in brackets.
std::string Where(const CXmlDocument& doc, const CXmlNode* n) {
  // The dash stands for a null node, so the table can state that no element is reported. The id is
  // printed as written, which keeps "04" distinct from "4".
  if (!n) return "-";
  const char* id = doc.GetAttrib(n, "id");
  return std::string(n->name) + (id ? std::string("[") + id + "]" : "");
}

}  // namespace

TEST(DictFileSteps, FaultAndPlaceAgreeWithTheVerdict) {
  using F = vz::DictFileFault;
  std::string manyTypes = "<types>";
  // The ids run from 0 to 256, so the entry at fault identifies itself: type[256] is the 257th
  // element, the first beyond the limit.
  for (int i = 0; i < 257; ++i) manyTypes += "<type id='" + std::to_string(i) + "' name='t'/>";
  manyTypes += "</types>";
  struct Case {
    std::string inner;
    F fault;
    const char* node;   // Where() of the node at fault
    // For an unknown or zero field this is the child that names it; for a number already taken it
    // is the earlier structure. "04" and "4" read as the same number, hence request[04] at fault
    // with request[4] as the other.
    const char* other;  // Where() of the other node
  } cases[] = {
      {kFields, F::kNone, "-", "-"},
      {std::string(kFields) + "<sessions><session><request id='4'><code/></request>"
                              "<response id='5'><name/><code/></response></session></sessions>",
       F::kNone, "-", "-"},
      {manyTypes, F::kTooManyTypes, "type[256]", "-"},
      {std::string(kFields) + "<sessions><session><request><code/></request></session></sessions>",
       F::kNoStructNumber, "request", "-"},
      {std::string(kFields) + "<sessions><session><request id='4'><code/></request>"
                              "<response id='x5'><code/></response></session></sessions>",
       F::kNoStructNumber, "response[x5]", "-"},
      {std::string(kFields) + "<sessions><session><request id='4'><nosuch/></request></session>"
                              "</sessions>",
       F::kUnknownField, "request[4]", "nosuch"},
      {std::string(kFields) + "<sessions><session><request id='4'><Zero/></request></session>"
                              "</sessions>",
       F::kFieldNumberZero, "request[4]", "Zero"},
      {std::string(kFields) + "<sessions><session><request id='4'></request></session></sessions>",
       F::kEmptyList, "request[4]", "-"},
      {std::string(kFields) + "<sessions><session><request id='2'><code/></request></session>"
                              "</sessions>",
       F::kStructNumberLow, "request[2]", "-"},
      {std::string(kFields) + "<sessions><session><request id='4'><code/></request></session>"
                              "<session><request id='04'><name/></request></session></sessions>",
       F::kStructNumberTaken, "request[04]", "request[4]"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string text = Root(c.inner);
    CXmlDocument doc;
    // Parsing has to succeed first, since the faults compared below belong to the import steps and
    // not to the XML reader.
    ASSERT_EQ(doc.LoadBuffer(text.data(), static_cast<int32_t>(text.size())), 1) << text;
    CQdDict2 dict;
    const vz::DictFileOutcome out = vz::ImportDictFile(doc, dict);
    EXPECT_EQ(out.fault, c.fault) << text;
    EXPECT_EQ(Where(doc, out.node), c.node) << text;
    EXPECT_EQ(Where(doc, out.other), c.other) << text;
    // The field record is handed out just for the number-zero fault, where the name was found but
    // its number is unusable.
    EXPECT_EQ(out.field != nullptr, c.fault == F::kFieldNumberZero) << text;
    CQdDict2 verdict;
    const std::string path = WriteTextFile("dictsteps-" + std::to_string(n++), text);
    // A second, fresh dictionary takes the path through a file. Nothing from the first import can
    // influence the verdict, which must be 1 exactly when the steps reported no fault.
    EXPECT_EQ(verdict.ImportFromXML(path.c_str()), c.fault == F::kNone ? 1 : 0) << text;
  }
}

TEST(DictFileSteps, ListOverTheLimitStopsAtItsFirstChildBeyond) {
  std::string list;
  // With a limit of n, the children at index 0 to n - 1 are <code/> and the one at index n is
  // <name/>. The differing name makes the first child beyond the limit recognisable; with equal
  // names, stopping one too early would go unnoticed.
  for (int i = 0; i < vz::kDictMaxListFields + 1; ++i)
    list += i == vz::kDictMaxListFields ? "<name/>" : "<code/>";
  const std::string text = Root(std::string(kFields) + "<sessions><session><request id='4'>" +
                                list + "</request></session></sessions>");
  CXmlDocument doc;
  ASSERT_EQ(doc.LoadBuffer(text.data(), static_cast<int32_t>(text.size())), 1);
  CQdDict2 dict;
  const vz::DictFileOutcome out = vz::ImportDictFile(doc, dict);
  EXPECT_EQ(out.fault, vz::DictFileFault::kListTooLong);
  EXPECT_EQ(Where(doc, out.other), "name");
}
