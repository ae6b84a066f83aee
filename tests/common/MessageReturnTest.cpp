// The return header: its line byte for byte, the error header with the GBK message of the
// recorded code, and the five header reads.
#include <string>

#include "common/MessageErrors.h"
#include "common/QdCache.h"
#include "tests/support/Hex.h"
#include "tests/support/MessageFixture.h"

using vz::kQdErrBufferOverflow;
using vz::kQdErrNoField;
using vz::kQdErrReturnOverflow;
using vz::kQdEscapeFailureMessage;
using vz::QdFatalErrorMessage;

namespace {

// The messages as GBK bytes, spelled out here independently of the library's table.
const char kOverflow[] =
    "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xBB\xBA\xB3\xE5\xC7\xF8\xD2\xE7\xB3\xF6!";
// Its 21 bytes also shape the error headers further down: with "-2|" in front, the text up to the
// end of the message takes 24 characters.
const char kReturnOverflow[] =
    "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xB7\xB5\xBB\xD8\xD0\xC5\xCF\xA2\xD2\xE7\xB3\xF6!";

// The strings are compared by content, code by code. Code 600 expects the same text as code 8, so
// a number outside the table still yields a message.
TEST(FatalErrorMessages, AreTheGbkTexts) {
  // The literal of code 3 is split before BASE64 because B and A are hexadecimal digits and would
  // otherwise be taken into the \xE4 escape.
  struct Case {
    uint32_t code;
    std::string text;
  } cases[] = {
      {1, kOverflow},
      {2, "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xBC\xD3\xC3\xDC\xCA\xA7\xB0\xDC!"},
      {3,
       "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4"
       "BASE64\xB1\xE0\xC2\xEB\xB4\xED\xCE\xF3!"},
      {4,
       "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xD7\xAA\xD2\xE5\xD7\xD6\xB1\xE0\xC2\xEB\xB4\xED\xCE\xF3!"},
      {5, "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xB6\xD1\xD5\xBB\xD2\xE7\xB3\xF6!"},
      {6, "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xB2\xE5\xC8\xEB\xB9\xFD\xB3\xA4\xCA\xFD\xBE\xDD!"},
      {7, kReturnOverflow},
      {8, "\xC6\xE4\xCB\xFB\xD6\xC2\xC3\xFC\xB4\xED\xCE\xF3!"},
      {600, "\xC6\xE4\xCB\xFB\xD6\xC2\xC3\xFC\xB4\xED\xCE\xF3!"},
  };
  // Runs parallel to the cases, one byte count for each, so an added case needs a length at the
  // same position. The count catches an escape that swallowed or lost a byte in the literals
  // above.
  const size_t lengths[] = {19, 17, 23, 23, 17, 21, 21, 13, 13};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(std::string(QdFatalErrorMessage(cases[i].code)), cases[i].text) << cases[i].code;
    EXPECT_EQ(cases[i].text.size(), lengths[i]) << cases[i].code;
  }
  EXPECT_EQ(std::string(kQdEscapeFailureMessage),
            "QDCOMMON,ERRINFO\xD7\xAA\xD2\xE5\xB1\xE0\xC2\xEB\xB4\xED\xCE\xF3!");
  // 16 ASCII characters, 12 bytes of GBK text and the exclamation mark make 29.
  EXPECT_EQ(std::string(kQdEscapeFailureMessage).size(), 29u);
}

// Tests call Rows first, which gives msg a fresh buffer and writes the rows; the header is then
// set on top of that text.
class Header : public MessageTest {
 protected:
  // An answer of structure 5 with the rows given, each closed by AddLine.
  void Rows(std::initializer_list<std::initializer_list<const char*>> rows, uint32_t size = 256) {
    // The assignment replaces the storage of the old buffer, so msg has to be bound again before
    // it is used. Rows may therefore be called several times in one test.
    buf = Buffer(size);
    ASSERT_EQ(msg.CreateStruct(5, buf.data(), buf.size()), 0);
    for (const auto& row : rows) {
      // A failed ASSERT leaves only this helper, not the calling test, which would go on with
      // fewer rows.
      for (const char* item : row) ASSERT_EQ(msg.AddItemValue(item), 1);
      ASSERT_EQ(msg.AddLine(), 1);
    }
  }
  Buffer buf{0};
  TestMessage msg{&dict};
};

TEST_F(Header, GoesInFrontOfTheRows) {
  Rows({{"a1", "b1"}, {"a2", "b2"}});
  EXPECT_EQ(msg.SetReturn(0, nullptr, 2), 1);
  EXPECT_EQ(Text(msg), "0||2|||\r\na1|b1|\r\na2|b2|\r\n");
  // The line position ends up behind the last row, so the two header reads that follow show that
  // they do not depend on the current line.
  EXPECT_EQ(msg.LinePos(), msg.TextLen());
  EXPECT_EQ(msg.GetReturnNo(), 0);
  EXPECT_EQ(msg.GetTotalReturn(), 2);
  // Filled beforehand so that an empty message has to be written by the call and cannot be left
  // over.
  char out[32] = "junk";
  EXPECT_STREQ(msg.GetErrmsg(out, sizeof out), "");
  EXPECT_EQ(msg.GetLineCount(), 2);
}

// Each line is number, message, total, cookies and next page, each closed by a bar. A null page
// leaves its field empty, while an empty string still gives the letter P. The cookie length
// decides how much is taken: 3 of "12=abc" gives "12=". The smallest int is written as -2147483647
// - 1 because 2147483648 does not fit an int literal.
TEST_F(Header, FieldsByteForByte) {
  struct Case {
    int32_t number;
    const char* message;
    int32_t total;
    const char* cookies;
    int32_t cookieLength;
    const char* page;
    std::string line;
  } cases[] = {
      {-1, "bad|input", 0, nullptr, 0, nullptr, "-1|bad\\sinput|0|||\r\n"},
      {2147483647, "", -2147483647 - 1, "12=abc", 6, "77",
       "2147483647||-2147483648|12=abc|P77|\r\n"},
      {5, nullptr, 1, "12=a\r\n", 6, "", "5||1|12=a\\r\\n|P|\r\n"},
      {5, nullptr, 1, "12=abc", 3, "p|q", "5||1|12=|Pp\\sq|\r\n"},
      {5, nullptr, 1, "12=abc", 0, nullptr, "5||1|||\r\n"},
      {5, nullptr, 1, "12=abc", -4, nullptr, "5||1|||\r\n"},  // a negative length: no cookies
  };
  for (const Case& c : cases) {
    Buffer b(128);
    CQdCommon m(&dict);
    ASSERT_EQ(m.CreateStruct(5, b.data(), b.size()), 0);
    EXPECT_EQ(m.SetReturn3(c.number, c.message, c.total, c.cookies, c.cookieLength, c.page), 1);
    EXPECT_EQ(Text(m), c.line) << Hex(c.line);
    EXPECT_EQ(m.GetLineCount(), 0);
  }
}

TEST_F(Header, SetReturn2TakesTheCookieObject) {
  CQdCookies cookies;
  ASSERT_EQ(cookies.AddCookies(12, "abc"), 1);
  Rows({{"a", "b"}});
  EXPECT_EQ(msg.SetReturn2(3, "m|x", 9, &cookies, "77"), 1);
  EXPECT_EQ(Text(msg), "3|m\\sx|9|12=abc|P77|\r\na|b|\r\n");
  char out[32];
  EXPECT_STREQ(msg.GetCookies(out, sizeof out), "12=abc");
  EXPECT_STREQ(msg.GetNextPageId(out, sizeof out), "P77");
  EXPECT_STREQ(msg.GetErrmsg(out, sizeof out), "m|x");
  // A size of 3 holds two characters and the zero byte. The cut is applied to the decoded text, so
  // the result is "m|" and not "m\".
  EXPECT_STREQ(msg.GetErrmsg(out, 3), "m|");

  Rows({});
  EXPECT_EQ(msg.SetReturn2(3, nullptr, 9, nullptr, nullptr), 1);
  EXPECT_EQ(Text(msg), "3||9|||\r\n");
  EXPECT_STREQ(msg.GetNextPageId(out, sizeof out), "");
}

// The header scratch is sized from the fields: a next-page field of any length is whole.
TEST_F(Header, LongNextPageFieldIsNotCut) {
  const std::string page(3000, 'n');
  const std::string message(1500, 'm');
  // The header takes 4530 characters and the row 6, so 8192 bytes leave ample room and a shortened
  // field could only come from the header's own scratch.
  Rows({{"a", "b"}}, 8192);
  EXPECT_EQ(
      msg.SetReturn3(-2147483647 - 1, message.c_str(), -2147483647 - 1, nullptr, 0, page.c_str()),
      1);
  const std::string want = "-2147483648|" + message + "|-2147483648||P" + page + "|\r\na|b|\r\n";
  EXPECT_EQ(Text(msg), want);
  std::string out(4000, '#');
  EXPECT_EQ(msg.GetNextPageId(&out[0], 4000), &out[0]);
  EXPECT_EQ(std::string(out.c_str()), "P" + page);
}

TEST_F(Header, ErrorHeaderAfterFatalError1) {
  buf = Buffer(64);
  // Only 12 of the 64 bytes are bound, so the array still covers a write that goes past the bound
  // length.
  ASSERT_EQ(msg.CreateStruct(5, buf.data(), 12), 0);
  ASSERT_EQ(msg.AddItemValue("abc"), 1);
  // "abc|" has taken 4 characters and "defghi|" would take 7 more, which leaves a single byte of
  // the 12, and the add is refused.
  ASSERT_EQ(msg.AddItemValue("defghi"), 0);
  ASSERT_EQ(msg.GetLastFatalError(), kQdErrBufferOverflow);
  // A bufferLen of 12 cuts the error header to 11 characters.
  EXPECT_EQ(msg.SetReturn3(5, "anything", 9, "1=2", 3, "pg"), 0);
  // Three characters of "-2|" and the first 8 bytes of the message fill the 11 places; the zero
  // byte goes to index 11.
  EXPECT_EQ(Text(msg), std::string("-2|") + std::string(kOverflow, 8));
  EXPECT_EQ(buf.At(11), '\0');
  EXPECT_EQ(msg.GetLastFatalError(), kQdErrBufferOverflow);

  CQdCommon roomy(&dict);
  ASSERT_EQ(roomy.CreateStruct(5, buf.data(), buf.size()), 0);
  // The buffer is far too small for this value as well, yet code 6 is recorded and not code 1.
  const std::string tooLong(65535, 'x');
  ASSERT_EQ(roomy.AddItemValue(tooLong.c_str()), 0);
  EXPECT_EQ(roomy.SetReturn3(5, "anything", 9, "1=2", 3, "pg"), 0);
  // The caller's number, message and total give way to -2, the recorded message and 0, while
  // cookies and next page stay. These 37 characters fit the 64 bytes, so nothing is cut.
  const std::string want = "-2|" + std::string(QdFatalErrorMessage(6)) + "|0|1=2|Ppg|\r\n";
  EXPECT_EQ(Text(roomy), want) << Hex(Text(roomy));
  EXPECT_EQ(roomy.GetLineCount(), 0);
  EXPECT_EQ(roomy.GetReturnNo(), -2);
  EXPECT_EQ(roomy.GetTotalReturn(), 0);
  char out[64];
  EXPECT_STREQ(roomy.GetErrmsg(out, sizeof out), QdFatalErrorMessage(6));
}

TEST_F(Header, HeaderThatDoesNotFitIsFatal7) {
  // Two rows of 8 characters and the header "0||0|||\r\n" of 9 need 16 + 9 + 2 bytes.
  const std::string error = "-2|" + std::string(kReturnOverflow) + "|0|||\r\n";
  // 27 is the smallest length that holds everything and 26 is one byte short, so the pair pins the
  // limit from both sides.
  for (uint32_t bufferLen : {27u, 26u}) {
    buf = Buffer(64);
    ASSERT_EQ(msg.CreateStruct(5, buf.data(), bufferLen), 0);
    // The item "\n" is a marker for AddLine and is never written as a value.
    for (const char* item : {"a1", "b1", "\n", "a2", "b2", "\n"}) {
      ASSERT_EQ(*item == '\n' ? msg.AddLine() : msg.AddItemValue(item), 1);
    }
    const int result = msg.SetReturn(0, nullptr, 0);
    if (bufferLen == 27) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(msg.GetLastFatalError(), 0u);
      EXPECT_EQ(Text(msg), "0||0|||\r\na1|b1|\r\na2|b2|\r\n");
      EXPECT_EQ(msg.TextLen(), bufferLen - 2);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(msg.GetLastFatalError(), kQdErrReturnOverflow);
      // The error header replaces the rows and is cut to bufferLen - 1 characters.
      EXPECT_EQ(Text(msg), error.substr(0, bufferLen - 1)) << Hex(Text(msg));
      EXPECT_EQ(buf.At(bufferLen - 1), '\0');
      EXPECT_EQ(msg.LinePos(), msg.TextLen());
    }
  }
  // The header needs 50 characters, the rows 16 and the reserve 2, together 68 of 64 bytes. The 72
  // characters of the error header are then cut to 63, which keeps 34 of the 40 letters p.
  Rows({{"a1", "b1"}, {"a2", "b2"}}, 64);
  EXPECT_EQ(msg.SetReturn3(0, nullptr, 0, nullptr, 0, std::string(40, 'p').c_str()), 0);
  const std::string full =
      "-2|" + std::string(kReturnOverflow) + "|0||P" + std::string(40, 'p') + "|\r\n";
  EXPECT_EQ(Text(msg), full.substr(0, 63)) << "the cookie and next-page fields are kept";
}

// An unknown field sets the common error only. SetReturn still writes the caller's number, because
// just a fatal error replaces the header.
TEST_F(Header, CommonCodesDoNotTurnTheHeader) {
  Rows({});
  ASSERT_EQ(msg.SetItemValue(99, "x"), 0);
  ASSERT_EQ(msg.GetLastCommonError(), kQdErrNoField);
  EXPECT_EQ(msg.SetReturn(1, nullptr, 0), 1);
  EXPECT_EQ(Text(msg), "1||0|||\r\n");
}

// With a bufferLen of 0 nothing is written; the reads check null and size 0 first.
TEST_F(Header, NothingWrittenWithoutRoom) {
  CQdCommon unbound(&dict);
  EXPECT_EQ(unbound.SetReturn(1, "m", 2), 0);
  EXPECT_EQ(unbound.GetLastFatalError(), kQdErrReturnOverflow);
  // With no text the length is still 1, for the zero byte.
  EXPECT_EQ(unbound.GetUsedBufferLen(), 1u);
  // A missing number reads as -1, which a header may also carry as a real number.
  EXPECT_EQ(unbound.GetReturnNo(), -1);
  EXPECT_EQ(unbound.GetTotalReturn(), 0);

  Rows({{"a", "b"}});
  ASSERT_EQ(msg.SetReturn(1, "m", 2), 1);
  // The marker shows which calls touch the output: a null pointer or size 0 leaves it alone,
  // whereas size 1 stores the zero byte and still returns null, even though the field is empty.
  char out[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(msg.GetErrmsg(nullptr, 4), nullptr);
  EXPECT_EQ(msg.GetErrmsg(out, 0), nullptr);
  EXPECT_EQ(msg.GetCookies(out, 0), nullptr);
  EXPECT_EQ(msg.GetNextPageId(out, 0), nullptr);
  EXPECT_EQ(out[0], '#');
  EXPECT_EQ(msg.GetNextPageId(out, 1), nullptr) << "no room for any character";
  EXPECT_EQ(out[0], '\0');
}

}  // namespace
