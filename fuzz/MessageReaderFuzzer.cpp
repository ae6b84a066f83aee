// The reader of whole messages over any bytes, in pieces. After two bytes of options (the
// structure and the kind; the seed of the split), the input is the text. It is read whole as one
// piece, and again in pieces whose sizes follow from the seed, each piece an exact-size heap copy
// (so a read past a piece is a sanitizer error): both readings must hand out the same lines and
// items and end in the same shape and refusal. Every item of an accepted text must then decode
// to what CQdCommon reads at that line and column of the whole text, and a short room must be
// told the size the value needs without a byte written into it.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/MessageReader.h"
#include "common/QdCommon.h"
#include "fuzz/FuzzDict.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr uint16_t kStructs[] = {4, 5, 6, 7, 8, 9, 4, 5};

struct Reading {
  std::vector<std::string> lines;  // the number and offset, then the items and their marks
  vz::MessageShape shape;
  std::string refusal;
};

VZ_FUZZ_UNTRACED std::string LineText(const vz::LineView& line) {
  std::string s = std::to_string(line.number) + "@" + std::to_string(line.offset) + ":";
  for (uint32_t k = 0; k < line.items; ++k) {
    const vz::ItemView item = line.Item(k);
    VZ_FUZZ_CHECK(item.text >= line.text && item.text + item.length <= line.text + line.length);
    s.append(item.text, item.length);
    s += item.escaped ? "\\|" : "|";
  }
  return s;
}

// Reads text[0, n) in pieces: sizes 1 to 64 from the seed (a linear congruence), or whole.
Reading Read(const tagQDSTRUCT_INFO& structure, vz::MessageKind kind, const char* text, size_t n,
             uint32_t seed, bool whole) {
  vz::CMessageReader reader(structure, kind);
  Reading out;
  vz::LineView line;
  for (size_t at = 0; at < n || (at == 0 && n == 0);) {
    seed = seed * 1103515245u + 12345u;
    size_t size = whole ? n : 1 + (seed >> 16) % 64;
    if (size > n - at) size = n - at;
    ExactBytes piece(text + at, size);
    at += size;
    reader.Feed(piece.chars(), static_cast<uint32_t>(size));
    while (reader.Next(&line)) out.lines.push_back(LineText(line));
    if (n == 0) break;
  }
  reader.Finish();
  while (reader.Next(&line)) out.lines.push_back(LineText(line));
  out.shape = reader.Shape();
  const uint32_t needed = reader.Describe(nullptr, 0);
  ExactBytes refusal(needed + 1);
  VZ_FUZZ_CHECK(reader.Describe(refusal.chars(), needed + 1) == needed);
  VZ_FUZZ_CHECK(refusal.chars()[needed] == '\0');
  out.refusal.assign(refusal.chars(), needed);
  return out;
}

bool SameShape(const vz::MessageShape& a, const vz::MessageShape& b) {
  return a.fault == b.fault && a.hint == b.hint && a.line == b.line && a.column == b.column &&
         a.offset == b.offset && a.lines == b.lines && a.textLength == b.textLength &&
         a.expected == b.expected && a.field == b.field && a.byte == b.byte;
}

// Every item of every line of an accepted text against CQdCommon's read of the whole text.
void CheckValues(CQdDict2& dict, uint16_t structID, const tagQDSTRUCT_INFO& structure,
                 vz::MessageKind kind, const char* text, size_t n) {
  ExactBytes buffer(text, n);
  CQdCommon m(&dict);
  if (m.CreateStruct(structID, buffer.chars(), static_cast<uint32_t>(n)) != 0) return;
  vz::CMessageReader reader(structure, kind);
  reader.Feed(text, static_cast<uint32_t>(n));
  reader.Finish();
  vz::LineView line;
  std::vector<unsigned char> room(65536), want(65535);
  while (reader.Next(&line)) {
    VZ_FUZZ_CHECK(line.offset <= n);
    for (uint32_t k = 0; k < line.items; ++k) {
      const vz::ItemView item = line.Item(k);
      uint32_t length = 0;
      const vz::DecodeResult r = vz::DecodeItem(item, vz::kItemPlain, room.data(),
                                                static_cast<uint32_t>(room.size()), &length);
      VZ_FUZZ_CHECK(r == vz::DecodeResult::kDecoded);
      uint16_t wantLength = 0;
      VZ_FUZZ_CHECK(m.GetItemBinaryValueWithMapper(static_cast<uint16_t>(k), 65535, want.data(),
                                                   &wantLength, 0, 0,
                                                   static_cast<uint32_t>(line.offset), 0) == 1);
      VZ_FUZZ_CHECK(length == wantLength && SameBytes(room.data(), want.data(), length));
      if (length > 0) {
        // A room one byte short: told the size, nothing written.
        ExactBytes shortRoom(length - 1);
        if (length > 1) std::memset(shortRoom.data(), 0x5A, length - 1);
        uint32_t needed = 0;
        VZ_FUZZ_CHECK(vz::DecodeItem(item, vz::kItemPlain, shortRoom.data(), length - 1, &needed) ==
                      vz::DecodeResult::kTooSmall);
        VZ_FUZZ_CHECK(needed == length);
        for (uint32_t i = 0; i + 1 < length; ++i) VZ_FUZZ_CHECK(shortRoom.data()[i] == 0x5A);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  CQdDict2& dict = fuzzdict::Plain();
  const uint16_t structID = kStructs[data[0] & 7];
  const vz::MessageKind kind = (data[0] & 8) ? vz::MessageKind::kRequest : vz::MessageKind::kAnswer;
  const uint32_t seed = data[1];
  const char* text = reinterpret_cast<const char*>(data + 2);
  const size_t n = size - 2;
  const tagQDSTRUCT_INFO* structure = dict.GetStructInfoNoMapping(structID);
  VZ_FUZZ_CHECK(structure != nullptr);

  const Reading whole = Read(*structure, kind, text, n, seed, true);
  const Reading pieces = Read(*structure, kind, text, n, seed, false);
  VZ_FUZZ_CHECK(whole.lines == pieces.lines);
  if (!SameShape(whole.shape, pieces.shape)) {
    auto dump = [](const char* w, const vz::MessageShape& a) {
      std::fprintf(
          stderr,
          "%s fault %d hint %d line %u col %u off %u lines %u len %u exp %u field %u byte %u\n", w,
          int(a.fault), int(a.hint), a.line, a.column, a.offset, a.lines, a.textLength, a.expected,
          a.field, a.byte);
    };
    dump("whole", whole.shape);
    dump("pieces", pieces.shape);
  }
  VZ_FUZZ_CHECK(SameShape(whole.shape, pieces.shape));
  VZ_FUZZ_CHECK(whole.refusal == pieces.refusal);
  // The whole-text check is the same reading.
  ExactBytes copy(text, n);
  const vz::MessageShape check =
      vz::CheckMessageShape(copy.chars(), static_cast<uint32_t>(n), *structure, kind);
  VZ_FUZZ_CHECK(SameShape(check, whole.shape));
  const uint32_t needed =
      vz::DescribeMessageShape(check, copy.chars(), static_cast<uint32_t>(n), nullptr, 0);
  ExactBytes line(needed + 1);
  vz::DescribeMessageShape(check, copy.chars(), static_cast<uint32_t>(n), line.chars(), needed + 1);
  VZ_FUZZ_CHECK(whole.refusal == std::string(line.chars(), needed));
  if (whole.shape.fault == vz::ShapeFault::kNone)
    CheckValues(dict, structID, *structure, kind, text, n);
  return 0;
}
