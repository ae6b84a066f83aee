/*
 * Checks loading a document from a real file: its bytes arrive unchanged, an empty file is valid,
 * and a failed load leaves no old tree behind. The tests write their input through WriteFile, load
 * it, look at the tree and remove the file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/TextFile.h"
#include "xml/XmlDocument.h"

using vz::CXmlDocument;

namespace {

std::string WriteFile(const char* name, const std::string& bytes) {
  return WriteTextFile(std::string("xmlfile-") + name, bytes);
}

}  // namespace

TEST(XmlLoadFile, ReadsTheWholeFileInBinary) {
  // CR LF stays as written: a value keeps its line break bytes.
  std::string path = WriteFile("whole", "<root v='a\r\nb'>\r\n<x/>\r\n</root>\r\n");
  CXmlDocument doc;
  ASSERT_EQ(doc.LoadFile(path.c_str()), 1);
  EXPECT_STREQ(doc.GetAttrib(doc.SelectNode("root"), "v"), "a\r\nb");
  EXPECT_NE(doc.SelectNode("root/x"), nullptr);
  std::remove(path.c_str());
}

TEST(XmlLoadFile, EmptyFileLoadsWithNoNodes) {
  std::string path = WriteFile("empty", "");
  CXmlDocument doc;
  ASSERT_EQ(doc.LoadFile(path.c_str()), 1);
  EXPECT_EQ(doc.GetFirstChild(nullptr), nullptr);
  std::remove(path.c_str());
}

TEST(XmlLoadFile, EveryFailureLeavesTheDocumentEmpty) {
  std::string bad = WriteFile("bad", "<root>");
  // In order: a missing file, a directory, a file whose root is left open, and no path at all.
  const char* paths[] = {"xmlfile-does-not-exist.xml", ".", bad.c_str(), nullptr};
  for (const char* path : paths) {
    CXmlDocument doc;
    // Loads a tree first, so an empty document afterwards shows that the failed LoadFile cleared
    // it.
    ASSERT_EQ(doc.LoadBuffer("<keep/>", 7), 1);
    EXPECT_EQ(doc.LoadFile(path), 0) << (path ? path : "(null)");
    EXPECT_EQ(doc.GetFirstChild(nullptr), nullptr) << (path ? path : "(null)");
  }
  std::remove(bad.c_str());
}
