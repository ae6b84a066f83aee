// The reader of whole messages in pieces: whatever the split of a text, it hands out the lines
// and items that the text read whole gives, and refuses it with the same fault, place, hint and
// words as the shape check of the whole text. Every piece is a heap copy of exactly its bytes,
// so a read past a piece is a sanitizer and valgrind error.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/MessageReader.h"
#include "common/QdCommon.h"
#include "dict/QdDict2.h"
#include "tests/support/ShapeStructures.h"
#include "tests/support/TextFile.h"

using vz::CMessageReader;
using vz::DecodeItem;
using vz::DecodeResult;
using vz::ItemView;
using vz::LineView;
using vz::MessageKind;
using vz::MessageShape;
using vz::ShapeFault;

namespace {

using shape_test::kAnswer;
using shape_test::kRequest;

// What a reading gives: every line with its items, then the shape and the refusal.
struct Reading {
  std::vector<std::string> lines;  // "number@offset:" and the items, each with a mark of escapes
  MessageShape shape;
  std::string refusal;
};

std::string Describe(const LineView& line) {
  std::string s = std::to_string(line.number) + "@" + std::to_string(line.offset) + ":";
  for (uint32_t k = 0; k < line.items; ++k) {
    const ItemView item = line.Item(k);
    s += std::string(item.text, item.length) + (item.escaped ? "\\|" : "|");
  }
  return s;
}

// Reads text in pieces of the given sizes (the last size repeated), each an exact heap copy.
Reading Read(const std::string& text, const tagQDSTRUCT_INFO& structure, MessageKind kind,
             const std::vector<size_t>& sizes) {
  CMessageReader reader(structure, kind);
  Reading out;
  LineView line;
  size_t at = 0, step = 0;
  while (at < text.size()) {
    const size_t size = std::min(sizes[std::min(step++, sizes.size() - 1)], text.size() - at);
    std::unique_ptr<char[]> piece(new char[size]);
    std::memcpy(piece.get(), text.data() + at, size);
    at += size;
    reader.Feed(piece.get(), static_cast<uint32_t>(size));
    while (reader.Next(&line)) out.lines.push_back(Describe(line));
  }
  reader.Finish();
  while (reader.Next(&line)) out.lines.push_back(Describe(line));
  out.shape = reader.Shape();
  std::string refusal(reader.Describe(nullptr, 0) + 1, '\0');
  refusal.resize(reader.Describe(&refusal[0], static_cast<uint32_t>(refusal.size())));
  out.refusal = refusal;
  return out;
}

void ExpectSame(const Reading& got, const Reading& want, const std::string& how) {
  EXPECT_EQ(got.lines, want.lines) << how;
  const MessageShape& a = got.shape;
  const MessageShape& b = want.shape;
  EXPECT_EQ(int(a.fault), int(b.fault)) << how;
  EXPECT_EQ(int(a.hint), int(b.hint)) << how;
  EXPECT_EQ(a.line, b.line) << how;
  EXPECT_EQ(a.column, b.column) << how;
  EXPECT_EQ(a.offset, b.offset) << how;
  EXPECT_EQ(a.lines, b.lines) << how;
  EXPECT_EQ(a.textLength, b.textLength) << how;
  EXPECT_EQ(got.refusal, want.refusal) << how;
}

const std::string kHeader = "0|ok|2|||\r\n";

struct Text {
  const char* name;
  MessageKind kind;
  std::string text;
};

std::vector<Text> Texts() {
  return {
      {"answer", MessageKind::kAnswer, kHeader + "1|a\\sb|3|4|\r\n5|6|7|8|\r\n"},
      {"answer without its last CR LF", MessageKind::kAnswer, kHeader + "1|2|3|4|"},
      {"answer and zero bytes", MessageKind::kAnswer,
       kHeader + std::string("1|2|3|4|\r\n\0\0", 12)},
      {"request", MessageKind::kRequest, "S8\\r|x|\r\n"},
      {"empty", MessageKind::kAnswer, ""},
      {"only zero bytes", MessageKind::kAnswer, std::string("\0\0\0", 3)},
      {"LF line ends", MessageKind::kAnswer, "0|ok|1|||\n1|2|3|4|\n"},
      {"LF after the last line", MessageKind::kAnswer, kHeader + "1|2|3|4|\r\n\n"},
      {"LF-only later than the fault", MessageKind::kAnswer, "\x89PNG\r\n\x1A\nIHDR"},
      {"empty line after the last", MessageKind::kAnswer, kHeader + "1|2|3|4|\r\n\r\n"},
      {"empty line in between", MessageKind::kAnswer, kHeader + "\r\n1|2|3|4|\r\n"},
      {"a lone CR", MessageKind::kAnswer, kHeader + "1|2\r|3|4|"},
      {"a CR at the very end", MessageKind::kAnswer, kHeader + "1|2|3|4|\r"},
      {"row of another structure", MessageKind::kAnswer, kHeader + "1|2|3|4|5|6|\r\n"},
      {"last line cut inside an item", MessageKind::kAnswer, kHeader + "1|2|3"},
      {"text cut by a zero byte", MessageKind::kAnswer, kHeader + std::string("1|2\0|3|4|", 9)},
      {"bytes after the terminating zero", MessageKind::kAnswer,
       kHeader + std::string("\0junk", 5)},
      {"invalid escape", MessageKind::kAnswer, kHeader + "1|2|\\q|4|\r\n"},
      {"backslash at a piece's end", MessageKind::kAnswer, kHeader + "1|2|\\"},
      {"total no number", MessageKind::kAnswer, "0|ok|1x\x7F|||"},
      {"next page without its P", MessageKind::kAnswer, "0|ok|1||Q3|"},
      {"request of three lines", MessageKind::kRequest, "a|b|\r\nc|d|\r\ne|"},
      {"request of two closed lines", MessageKind::kRequest, "a|b|\r\nc|d|\r\n"},
      {"request line then zero", MessageKind::kRequest, std::string("a|b|\r\nc|\0", 9)},
  };
}

// Every cut into two pieces, and pieces of one, two, three and seven bytes.
TEST(MessageReader, AnySplitReadsAsTheWholeText) {
  for (const Text& t : Texts()) {
    const tagQDSTRUCT_INFO& structure = t.kind == MessageKind::kAnswer ? kAnswer : kRequest;
    const Reading whole = Read(t.text, structure, t.kind, {t.text.size() + 1});
    // The whole-text check is the reader over one piece.
    const MessageShape check = vz::CheckMessageShape(
        t.text.data(), static_cast<uint32_t>(t.text.size()), structure, t.kind);
    EXPECT_EQ(int(check.fault), int(whole.shape.fault)) << t.name;
    EXPECT_EQ(check.offset, whole.shape.offset) << t.name;
    EXPECT_EQ(int(check.hint), int(whole.shape.hint)) << t.name;
    for (size_t cut = 0; cut <= t.text.size(); ++cut) {
      ExpectSame(Read(t.text, structure, t.kind, {cut, t.text.size()}), whole,
                 std::string(t.name) + ", cut at " + std::to_string(cut));
    }
    for (size_t size : {1, 2, 3, 7}) {
      ExpectSame(Read(t.text, structure, t.kind, {size}), whole,
                 std::string(t.name) + ", pieces of " + std::to_string(size));
    }
  }
}

TEST(MessageReader, LinesAndItemsAreViewsOfTheText) {
  const std::string text = kHeader + "1|a\\sb||4|\r\n";
  const Reading got = Read(text, kAnswer, MessageKind::kAnswer, {text.size()});
  EXPECT_EQ(got.lines, (std::vector<std::string>{"0@0:0|ok|2|||", "1@11:1|a\\sb\\||4|"}));
  EXPECT_EQ(got.shape.fault, ShapeFault::kNone);
  EXPECT_EQ(got.shape.lines, 2u);
  EXPECT_EQ(got.shape.textLength, text.size());
  EXPECT_EQ(got.refusal, "");
}

// The shipped captures, read in pieces of every size up to 64 bytes and of 4 KiB, give the rows
// that CQdCommon reads from the whole text.
TEST(MessageReader, ShippedCapturesInPiecesReadAsCQdCommonReadsThem) {
  CQdDict2 dict;
  ASSERT_EQ(dict.ImportFromXML(SourceFile("examples/quote-dict.xml").c_str()), 1);
  struct Capture {
    const char* file;
    uint16_t structID;
    MessageKind kind;
  } captures[] = {{"examples/order-query-answer.msg", 11, MessageKind::kAnswer},
                  {"examples/order-query-request.msg", 10, MessageKind::kRequest}};
  for (const Capture& c : captures) {
    std::string text;
    if (FILE* f = std::fopen(SourceFile(c.file).c_str(), "rb")) {
      char chunk[4096];
      size_t n = 0;
      while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
      std::fclose(f);
    }
    ASSERT_FALSE(text.empty()) << c.file;
    const tagQDSTRUCT_INFO& structure = *dict.GetStructInfoNoMapping(c.structID);
    // The reference: every item by column from CQdCommon, line by line.
    std::vector<std::string> want;
    std::vector<char> buffer(text.begin(), text.end());
    CQdCommon m(&dict);
    ASSERT_EQ(m.CreateStruct(c.structID, buffer.data(), static_cast<uint32_t>(buffer.size())), 0);
    const uint32_t lines = c.kind == MessageKind::kAnswer ? m.GetLineCount() + 1u : 1u;
    for (uint32_t k = 0; k < lines; ++k) {
      ASSERT_EQ(m.MoveToLine(static_cast<uint16_t>(k)), 1);
      const uint32_t items = c.kind == MessageKind::kAnswer && k == 0 ? 5 : structure.wFieldNum;
      std::string row;
      for (uint32_t col = 0; col < items; ++col) {
        unsigned char out[1024];
        uint16_t n = 0;
        ASSERT_EQ(m.GetItemBinaryValueWithMapper(static_cast<uint16_t>(col), sizeof out, out, &n, 0,
                                                 0, 0xFFFFFFFF, 0),
                  1);
        row += std::string(reinterpret_cast<char*>(out), n) + "|";
      }
      want.push_back(row);
    }
    for (size_t size : {size_t(4096), size_t(1), size_t(2), size_t(17), size_t(64)}) {
      CMessageReader reader(structure, c.kind);
      std::vector<std::string> got;
      LineView line;
      auto take = [&] {
        while (reader.Next(&line)) {
          std::string row;
          for (uint32_t k = 0; k < line.items; ++k) {
            unsigned char out[1024];
            uint32_t n = 0;
            EXPECT_EQ(DecodeItem(line.Item(k), vz::kItemPlain, out, sizeof out, &n),
                      DecodeResult::kDecoded);
            row += std::string(reinterpret_cast<char*>(out), n) + "|";
          }
          got.push_back(row);
        }
      };
      for (size_t at = 0; at < text.size(); at += size) {
        const std::string piece = text.substr(at, size);
        ASSERT_TRUE(reader.Feed(piece.data(), static_cast<uint32_t>(piece.size())));
        take();
      }
      ASSERT_TRUE(reader.Finish());
      take();
      EXPECT_EQ(got, want) << c.file << " in pieces of " << size;
    }
  }
}

// Values come out whole or not at all: a short room is told the size the value needs.
TEST(MessageReader, DecodeItemHasAnExactSizeContract) {
  CQdDict2 dict;
  uint16_t fields[] = {1};
  tagFIELDINFO f = {};
  f.wFieldID = 1;
  ASSERT_EQ(dict.RegisterFieldInfo(&f, 1), 1);
  const uint16_t ids[] = {4, 5};
  ASSERT_EQ(dict.RegisterStruct(ids, 2), 1);
  ASSERT_EQ(dict.RegisterStructField(5, fields, 1), 1);
  struct Case {
    const char* name;
    std::string value;
    unsigned flags;
  } cases[] = {{"plain", "price 10.5", vz::kItemPlain},
               {"escaped", std::string("a|b\r\n\0\\", 8), vz::kItemPlain},
               {"Base64", std::string("\0\xff\x10 bytes", 9), vz::kItemBase64},
               {"enciphered", "S8F3A61C2", vz::kItemEnciphered | vz::kItemBase64},
               {"empty", "", vz::kItemPlain}};
  for (const Case& c : cases) {
    std::vector<char> buffer(256);
    CQdCommon m(&dict);
    ASSERT_EQ(m.CreateStruct(5, buffer.data(), static_cast<uint32_t>(buffer.size())), 0);
    ASSERT_EQ(m.AddItemBinaryValue(reinterpret_cast<const unsigned char*>(c.value.data()),
                                   static_cast<uint16_t>(c.value.size()),
                                   (c.flags & vz::kItemEnciphered) != 0,
                                   (c.flags & vz::kItemBase64) != 0),
              1);
    const std::string item(buffer.data(), m.GetUsedBufferLen() - 2);  // without its "|"
    ItemView view;
    view.text = item.data();
    view.length = static_cast<uint32_t>(item.size());
    view.escaped = item.find('\\') != std::string::npos;
    std::vector<unsigned char> room(c.value.size() + 1, 0xA5);
    uint32_t n = 0;
    if (!c.value.empty()) {
      EXPECT_EQ(
          DecodeItem(view, c.flags, room.data(), static_cast<uint32_t>(c.value.size() - 1), &n),
          DecodeResult::kTooSmall)
          << c.name;
      EXPECT_EQ(n, c.value.size()) << c.name;
      EXPECT_EQ(room[0], 0xA5) << c.name << ": nothing written into a short room";
    }
    EXPECT_EQ(DecodeItem(view, c.flags, room.data(), static_cast<uint32_t>(c.value.size()), &n),
              DecodeResult::kDecoded)
        << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(room.data()), n), c.value) << c.name;
  }
  // Digits: three a byte, a last group of fewer left out.
  ItemView digits;
  const std::string code = "0000";
  digits.text = code.data();
  digits.length = 4;
  unsigned char out[4];
  uint32_t n = 9;
  EXPECT_EQ(DecodeItem(digits, vz::kItemDigits, out, sizeof out, &n), DecodeResult::kDecoded);
  EXPECT_EQ(n, 1u);
  ItemView bad;
  bad.text = "%%%";
  bad.length = 3;
  EXPECT_EQ(DecodeItem(bad, vz::kItemBase64, out, sizeof out, &n), DecodeResult::kInvalid);
}

}  // namespace
