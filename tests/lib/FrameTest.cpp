/*
 * Checks the version string, the trace output and the version box at their limits. The version
 * string is read straight from the caller's buffer, while traces and boxes are read from a
 * FakePlatform, which records each in its own list. The calls take no platform argument, so a test
 * creates the fake before making them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/Frame.h"
#include "platform/FakePlatform.h"

using vz::FakePlatform;

namespace {

TEST(VIVozuZarGetVer, CutsToSizeAndTerminates) {
  // The size includes the terminator: 5 just holds "1.02", 4 drops the last digit, and 1 leaves
  // room for the terminator alone.
  const struct {
    uint32_t size;
    const char* want;
  } cases[] = {{10, "1.02"}, {5, "1.02"}, {4, "1.0"}, {3, "1."}, {1, ""}};
  for (const auto& c : cases) {
    char buf[12];
    std::memset(buf, 'X', sizeof buf);
    VIVozuZarGetVer(buf, c.size);
    EXPECT_STREQ(buf, c.want) << "size " << c.size;
    // Bytes from size onward must keep their fill, which shows a write past the stated size.
    for (size_t i = c.size; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 'X') << "byte " << i;
  }
}

TEST(VIVozuZarGetVer, SizeZeroTouchesNothing) {
  char buf[4] = {'X', 'X', 'X', 'X'};
  VIVozuZarGetVer(buf, 0);
  EXPECT_EQ(std::string(buf, 4), "XXXX");
  VIVozuZarGetVer(nullptr, 0);
}

TEST(VIVozuZarTrace, OneFormattedLineThroughThePlatform) {
  FakePlatform fake;
  VIVozuZarTrace("%d items", 3);
  VIVozuZarTrace("%s|%5.2f|%c", "name", 1.5, 'z');
  VIVozuZarTrace("%s", "");
  // A null format still gives a line, an empty one, so four calls make four lines.
  VIVozuZarTrace(nullptr);
  ASSERT_EQ(fake.debugLines.size(), 4u);
  EXPECT_EQ(fake.debugLines[0], "3 items");
  EXPECT_EQ(fake.debugLines[1], "name| 1.50|z");
  EXPECT_EQ(fake.debugLines[2], "");
  EXPECT_EQ(fake.debugLines[3], "");
  EXPECT_TRUE(fake.boxes.empty());
}

TEST(VIVozuZarTrace, LongTextIsCutTo1023Characters) {
  FakePlatform fake;
  std::string text;
  // The repeating alphabet makes a shifted or misplaced cut visible.
  for (int i = 0; i < 2000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  VIVozuZarTrace("%s", text.c_str());
  std::string exact(1023, 'q');
  VIVozuZarTrace("%s", exact.c_str());
  // This is 1024 characters, one too many, so the "!" is lost and the line equals the one before.
  VIVozuZarTrace("%s!", exact.c_str());
  ASSERT_EQ(fake.debugLines.size(), 3u);
  EXPECT_EQ(fake.debugLines[0], text.substr(0, 1023));
  EXPECT_EQ(fake.debugLines[1], exact);
  EXPECT_EQ(fake.debugLines[2], exact);
}

TEST(Version, ShowsTheVersionBoxAndReturnsItsResult) {
  FakePlatform fake;
  // Two different results show that the return value comes from the box and isn't fixed.
  fake.messageBoxResult = 7;
  int owner = 0;
  EXPECT_EQ(Version(&owner), 7);
  fake.messageBoxResult = 1;
  EXPECT_EQ(Version(nullptr), 1);
  ASSERT_EQ(fake.boxes.size(), 2u);
  EXPECT_EQ(fake.boxes[0].owner, &owner);
  EXPECT_EQ(fake.boxes[0].text, "Product:VIVozuzar.dll\r\nVersion:5.12.0156");
  EXPECT_EQ(fake.boxes[0].caption, "Version Information");
  EXPECT_EQ(fake.boxes[1].owner, nullptr);
  EXPECT_TRUE(fake.debugLines.empty());
}

}  // namespace
