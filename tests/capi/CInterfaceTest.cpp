// The C interface against the C++ classes it wraps: every read of the shipped answer through the
// vz_ functions gives what the C++ read gives, plain and through the field mapping (whose
// displayed columns differ from the dictionary's), and one dictionary serves C readers on several
// threads at once (a race shows under ThreadSanitizer).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "capi/vivozuzar_c.h"
#include "common/QdCommon.h"
#include "dict/QdDict2.h"
#include "tests/support/TextFile.h"

namespace {

// The C++ reference and the C handles over the same dictionary files and the same bytes.
struct Pair {
  CQdDict2 cppDict;
  vz_dict* dict = nullptr;
  vz_message* message = nullptr;
  CQdCommon cpp{&cppDict};
  std::string answer = ReadWholeFile(SourceFile("examples/order-query-answer.msg"));

  explicit Pair(bool mapped) {
    const std::string dictPath = SourceFile("examples/quote-dict.xml");
    const std::string mapperPath = SourceFile("examples/quote-mapper.xml");
    EXPECT_EQ(cppDict.ImportFromXML(dictPath.c_str()), 1);
    EXPECT_EQ(vz_dict_create(0, 0, &dict), VZ_OK);
    EXPECT_EQ(vz_dict_import_file(dict, dictPath.c_str()), VZ_OK);
    if (mapped) {
      EXPECT_EQ(cppDict.LoadFieldsMapper(mapperPath.c_str(), 1), 1);
      EXPECT_EQ(vz_dict_load_mapper(dict, mapperPath.c_str(), 1), VZ_OK);
    }
    EXPECT_EQ(vz_message_create(dict, nullptr, &message), VZ_OK);
    EXPECT_EQ(cpp.CreateStructToRead(11, &answer[0], static_cast<uint32_t>(answer.size())), 0);
    EXPECT_EQ(vz_message_bind_read(message, 11, answer.data(), answer.size()), VZ_OK);
  }
  ~Pair() {
    vz_message_free(message);
    vz_dict_free(dict);
  }
};

std::string CText(int status, const char* text) {
  return status == VZ_OK ? text : "<refused>";
}
std::string CppText(const char* text) {
  return text != nullptr ? text : "<refused>";
}

TEST(CInterface, ReadsTheShippedAnswerAsTheCppReadsDo) {
  for (bool mapped : {false, true}) {
    SCOPED_TRACE(mapped ? "mapped" : "plain");
    Pair p(mapped);
    char cpp[256], c[256];
    size_t n = 0;
    int32_t number = 0;

    EXPECT_EQ(vz_message_return_no(p.message, &number), VZ_OK);
    EXPECT_EQ(number, p.cpp.GetReturnNo());
    EXPECT_EQ(vz_message_return_total(p.message, &number), VZ_OK);
    EXPECT_EQ(number, p.cpp.GetTotalReturn());
    EXPECT_EQ(CText(vz_message_return_text(p.message, c, sizeof c, &n), c),
              CppText(p.cpp.GetErrmsg(cpp, sizeof cpp)));
    EXPECT_EQ(CText(vz_message_return_cookies(p.message, c, sizeof c, &n), c),
              CppText(p.cpp.GetCookies(cpp, sizeof cpp)));
    EXPECT_EQ("P" + CText(vz_message_return_next_page(p.message, c, sizeof c, &n), c),
              CppText(p.cpp.GetNextPageId(cpp, sizeof cpp)));

    uint16_t rows = 0, columns = 0;
    ASSERT_EQ(vz_message_line_count(p.message, &rows), VZ_OK);
    ASSERT_EQ(rows, p.cpp.GetLineCount());
    ASSERT_EQ(vz_dict_field_count(p.dict, 11, &columns), VZ_OK);
    ASSERT_EQ(columns, p.cpp.GetFieldNum());
    ASSERT_EQ(rows, 3);
    for (uint16_t row = 0; row < rows; ++row) {
      // One column past the last, too: both refuse it.
      for (uint16_t column = 0; column <= columns; ++column) {
        SCOPED_TRACE(testing::Message() << "row " << row << " column " << column);
        EXPECT_EQ(CText(vz_message_get_text(p.message, column, VZ_ITEM_PLAIN, c, sizeof c, &n), c),
                  CppText(p.cpp.GetItemValue(column, cpp, sizeof cpp)));
        uint16_t field = 0;
        if (column == columns) {
          EXPECT_EQ(vz_dict_field_id(p.dict, 11, column, &field), VZ_E_NOT_FOUND);
          continue;
        }
        ASSERT_EQ(vz_dict_field_id(p.dict, 11, column, &field), VZ_OK);
        EXPECT_EQ(field, p.cpp.GetFieldID(column));
        EXPECT_EQ(
            CText(vz_message_get_text_by_field(p.message, field, VZ_ITEM_PLAIN, c, sizeof c, &n),
                  c),
            CppText(p.cpp.GetItemValueFromID(field, cpp, sizeof cpp)));
        EXPECT_EQ(vz_message_get_long_by_field(p.message, field, &number), VZ_OK);
        EXPECT_EQ(number, p.cpp.GetItemLongValueFromID(field));
        uint8_t flag = 0;
        EXPECT_EQ(vz_message_get_flag(p.message, column, &flag), VZ_OK);
        EXPECT_EQ(flag, p.cpp.GetItemFlagValue(column));
      }
      EXPECT_EQ(vz_message_move_next(p.message), VZ_OK);
      EXPECT_EQ(p.cpp.MoveNext(), 1);
    }
  }
}

// What the five header reads of one text give: the number, the message, the total, the cookies
// and the next page, or the status where a read refuses.
std::string HeaderReads(vz_message* m) {
  int32_t number = 0, total = 0;
  char text[256] = "unchanged", cookies[256] = "unchanged", page[256] = "unchanged";
  size_t n = 0;
  auto status = [](int s, const std::string& value) {
    return s == VZ_OK ? value : s == VZ_E_NOT_FOUND ? "VZ_E_NOT_FOUND" : vz_status_text(s);
  };
  const int sn = vz_message_return_no(m, &number);
  const int st = vz_message_return_text(m, text, sizeof text, &n);
  const int sc = vz_message_return_total(m, &total);
  const int sk = vz_message_return_cookies(m, cookies, sizeof cookies, &n);
  const int sp = vz_message_return_next_page(m, page, sizeof page, &n);
  return status(sn, std::to_string(number)) + " " + status(st, text) + "[" + text + "] " +
         status(sc, std::to_string(total)) + " " + status(sk, cookies) + "[" + cookies + "] " +
         status(sp, page) + "[" + page + "]";
}

TEST(CInterface, ReturnHeaderReadsTellAnAnswerFromOtherText) {
  vz_dict* dict = nullptr;
  vz_message* message = nullptr;
  ASSERT_EQ(vz_dict_create(0, 0, &dict), VZ_OK);
  ASSERT_EQ(vz_dict_import_file(dict, SourceFile("examples/quote-dict.xml").c_str()), VZ_OK);
  ASSERT_EQ(vz_message_create(dict, nullptr, &message), VZ_OK);

  // An error header as a writer makes it: a row that overflows the buffer, then the header.
  char written[64];
  ASSERT_EQ(vz_message_bind_write(message, 11, written, sizeof written), VZ_OK);
  EXPECT_EQ(vz_message_add_text(message, std::string(80, 'x').c_str(), VZ_ITEM_PLAIN),
            VZ_E_MESSAGE);
  EXPECT_EQ(vz_message_set_return(message, 5, "ignored", 9, nullptr, nullptr), VZ_E_MESSAGE);
  uint32_t fatal = 0;
  char fatalText[64];
  size_t n = 0;
  ASSERT_EQ(vz_message_last_error(message, &fatal, nullptr), VZ_OK);
  ASSERT_EQ(vz_error_message(fatal, fatalText, sizeof fatalText, &n), VZ_OK);

  const std::string nf = "VZ_E_NOT_FOUND";
  const std::string none = nf + " " + nf + "[] " + nf + " " + nf + "[] " + nf + "[]";
  struct Case {
    const char* name;
    std::string text;
    std::string reads;
  } cases[] = {
      {"answer with rows", "0|ok|2|12=abc|P77|\r\nr1|\r\nr2|\r\n",
       "0 ok[ok] 2 12=abc[12=abc] 77[77]"},
      {"answer whose next page is empty", "7|\\s|-1||P|\r\n", "7 |[|] -1 [] []"},
      {"error header of a writer", written,
       "-2 " + std::string(fatalText) + "[" + fatalText + "] 0 [] " + nf + "[]"},
      {"header whose fields are all empty", "|||||\r\n", "0 [] 0 [] " + nf + "[]"},
      {"garbage", "garbage", none},
      {"HTML error page",
       "<html><head><title>502 Bad Gateway</title></head><body>|</body></html>\r\n", none},
      {"empty text", std::string(1, '\0'), none},
      {"four items", "0|ok|2|x|\r\n", none},
      {"six items", "0|ok|2|x|P1|y|\r\n", none},
      {"header cut before its line end", "0|ok|2|x|P1|", none},
      {"line break inside the header", "0|ok\r\n|2|x|P1|\r\n", none},
      {"zero byte inside the header", std::string("0|ok|2|\0|P1|\r\n", 14), none},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(vz_message_bind_read(message, 11, c.text.data(), c.text.size()), VZ_OK) << c.name;
    EXPECT_EQ(HeaderReads(message), c.reads) << c.name;
  }
  vz_message_free(message);
  vz_dict_free(dict);
}

TEST(CInterface, OneDictionaryServesReadersOnSeveralThreads) {
  vz_dict* dict = nullptr;
  ASSERT_EQ(vz_dict_create(0, 0, &dict), VZ_OK);
  ASSERT_EQ(vz_dict_import_file(dict, SourceFile("examples/quote-dict.xml").c_str()), VZ_OK);
  ASSERT_EQ(vz_dict_load_mapper(dict, SourceFile("examples/quote-mapper.xml").c_str(), 1), VZ_OK);
  const std::string answer = ReadWholeFile(SourceFile("examples/order-query-answer.msg"));

  // Each thread reads every item of every row, coding the value back and forth on the way.
  auto decode = [&] {
    std::string all;
    vz_message* message = nullptr;
    if (vz_message_create(dict, nullptr, &message) != VZ_OK) return all;
    char text[256], coded[512];
    unsigned char back[256];
    for (int round = 0; round < 20; ++round) {
      if (vz_message_bind_read(message, 11, answer.data(), answer.size()) != VZ_OK) break;
      for (uint16_t row = 0; row < 3; ++row, vz_message_move_next(message)) {
        size_t n = 0, m = 0, k = 0;
        for (uint16_t column = 0;
             vz_message_get_text(message, column, VZ_ITEM_PLAIN, text, sizeof text, &n) == VZ_OK;
             ++column) {
          if (vz_base64_encode(text, n, coded, sizeof coded, &m) != VZ_OK ||
              vz_base64_decode(coded, m, back, sizeof back, &k) != VZ_OK)
            all += "<codec refused>";
          all.append(reinterpret_cast<const char*>(back), k).append("|");
        }
      }
    }
    vz_message_free(message);
    return all;
  };
  const std::string alone = decode();
  ASSERT_FALSE(alone.empty());
  std::vector<std::string> got(6);
  std::vector<std::thread> threads;
  for (auto& result : got) threads.emplace_back([&result, &decode] { result = decode(); });
  for (auto& thread : threads) thread.join();
  for (const auto& result : got) EXPECT_EQ(result, alone);
  vz_dict_free(dict);
}

}  // namespace
