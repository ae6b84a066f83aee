/*
 * Checks the cookie text, which is built by appending "number=value" pairs joined with "&". The
 * text is limited to 2047 characters and a closing zero. A pair that does not fit, or whose value
 * is null or contains "&", is refused whole and leaves the earlier text in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/QdCache.h"

namespace {

std::string Text(const CQdCookies& c) {
  return std::string(c.GetCookies(), c.GetCookiesLength());
}

TEST(CQdCookies, JoinsPairsWithAmpersand) {
  CQdCookies c;
  EXPECT_EQ(c.GetCookiesLength(), 0u);
  EXPECT_STREQ(c.GetCookies(), "");
  EXPECT_EQ(c.AddCookies(12, "abc"), 1);
  EXPECT_EQ(Text(c), "12=abc");
  EXPECT_EQ(c.AddCookies(7, "x"), 1);
  EXPECT_EQ(Text(c), "12=abc&7=x");
  EXPECT_EQ(c.AddCookies(65535, "a=b"), 1);  // "=" inside a value stays part of it
  EXPECT_EQ(c.AddCookies(0, ""), 1);
  EXPECT_EQ(Text(c), "12=abc&7=x&65535=a=b&0=");
  EXPECT_EQ(c.GetCookies()[c.GetCookiesLength()], '\0');
  CQdCookies copy(c);
  EXPECT_EQ(Text(copy), Text(c));
}

TEST(CQdCookies, RefusesWhatWouldNotFitAndKeepsTheText) {
  CQdCookies c;
  // "1=" and 2041 characters: 2043, then "&2=" and one more makes 2047 exactly.
  ASSERT_EQ(c.AddCookies(1, std::string(2041, 'v').c_str()), 1);
  const std::string before = Text(c);
  EXPECT_EQ(c.AddCookies(2, "ab"), 0);  // 2048 characters would leave no room for the zero
  EXPECT_EQ(Text(c), before);
  EXPECT_EQ(c.GetCookies()[c.GetCookiesLength()], '\0');
  EXPECT_EQ(c.AddCookies(2, "a"), 1);
  EXPECT_EQ(c.GetCookiesLength(), 2047u);
  // Even an empty value needs three more characters, "&3=".
  EXPECT_EQ(c.AddCookies(3, ""), 0);  // full: every further pair is refused
  EXPECT_EQ(c.GetCookiesLength(), 2047u);

  CQdCookies fresh;
  // "1=" and 2046 characters make 2048, one too many for an empty text as well.
  EXPECT_EQ(fresh.AddCookies(1, std::string(2046, 'v').c_str()), 0);
  EXPECT_EQ(fresh.GetCookiesLength(), 0u);
  EXPECT_EQ(fresh.GetCookies()[0], '\0');
}

TEST(CQdCookies, RefusesValuesThatWouldSplitIntoFurtherPairs) {
  CQdCookies c;
  ASSERT_EQ(c.AddCookies(12, "abc"), 1);
  EXPECT_EQ(c.AddCookies(5, "x&13=forged"), 0);
  // Null is refused, whereas an empty string is accepted as a value.
  EXPECT_EQ(c.AddCookies(5, nullptr), 0);
  EXPECT_EQ(Text(c), "12=abc");
}

}  // namespace
