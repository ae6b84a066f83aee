// The value codecs over any bytes: EscapeDecode and Base64Decode read exactly the input, and
// the round trips hold where they must:
//   - decode(encode(x)) == x for any x, and the escaped text holds no structural byte;
//   - encode(decode(t)) == t for a text that the encoder could have written (canonical);
//   - encode(decode(t)) decodes to decode(t) for any text that decodes at all;
//   - a short destination gives -1 or the full result, never a write past its size;
//   - the vector forms of the escape code and of Base64 give the very results and bytes of
//     their portable forms;
//   - the library cipher deciphers what it enciphered, enciphers a buffer as block after block,
//     and refuses partial blocks untouched;
//   - the enciphered block of an item unpacks inside its length, and a value unpacked from one
//     packs and unpacks to itself.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codec/Base64.h"
#include "codec/Blowfish.h"
#include "codec/Coding.h"
#include "codec/Escape.h"
#include "codec/Scratch.h"
#include "codec/VectorLevel.h"
#include "common/CodedValue.h"
#include "fuzz/FuzzSupport.h"

using vz::Base64Decode;
using vz::Base64Encode;
using vz::EscapeDecode;
using vz::EscapeEncode;
using vz::g_Base64DecodeTable;
using vz::g_EscapeTable;
using vz::g_LibraryCipher;
using vz::g_UnescapeTable;
using vz::GetBase64VectorLevel;
using vz::GetEscapeVectorLevel;
using vz::kVectorNone;
using vz::kVectorSsse3;
using vz::LoadU32;
using vz::Scratch;
using vz::SetBase64VectorLevel;
using vz::SetEscapeVectorLevel;

namespace {

bool IsEscapedByte(unsigned char b) {
  return g_EscapeTable[b] != 0xFF;
}

void CheckEscape(const unsigned char* data, size_t size, size_t shortBy) {
  const int32_t n = static_cast<int32_t>(size);

  // Encode any bytes, then decode the text back.
  {
    ExactBytes text(2 * size + 1);
    int e = EscapeEncode(data, static_cast<uint32_t>(size), text.chars(),
                         static_cast<int32_t>(text.size()));
    VZ_FUZZ_CHECK(e >= 0 && static_cast<size_t>(e) <= 2 * size && text.chars()[e] == '\0');
    for (int i = 0; i < e; ++i) {
      unsigned char c = text.data()[i];
      VZ_FUZZ_CHECK(c > 0x0F && c != '|');
      if (c == '\\') {
        VZ_FUZZ_CHECK(i + 1 < e && g_UnescapeTable[text.data()[i + 1]] != 0xFF);
        ++i;
      }
    }
    ExactBytes back(size);
    int d = EscapeDecode(text.chars(), e, back.data(), static_cast<int32_t>(back.size()));
    VZ_FUZZ_CHECK(d == n && SameBytes(back.data(), data, size));

    // Too small a destination: -1, or the same text when it still fits.
    size_t small = shortBy % (static_cast<size_t>(e) + 2);
    ExactBytes cut(small);
    int c = EscapeEncode(data, static_cast<uint32_t>(size), cut.chars(),
                         static_cast<int32_t>(cut.size()));
    VZ_FUZZ_CHECK(c == -1 || (c == e && SameBytes(cut.data(), text.data(), size_t(e) + 1)));
  }

  // Decode the input as text, exactly its bytes.
  ExactBytes src(data, size);
  ExactBytes out(size);
  int d = EscapeDecode(src.chars(), n, out.data(), static_cast<int32_t>(out.size()));
  if (d < 0) return;
  VZ_FUZZ_CHECK(d <= n);

  ExactBytes text(2 * static_cast<size_t>(d) + 1);
  int e = EscapeEncode(out.data(), static_cast<uint32_t>(d), text.chars(),
                       static_cast<int32_t>(text.size()));
  VZ_FUZZ_CHECK(e >= 0);
  bool canonical = true;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\\') {
      ++i;  // a valid escape: decoding succeeded
    } else if (IsEscapedByte(data[i])) {
      canonical = false;
    }
  }
  if (canonical) VZ_FUZZ_CHECK(e == n && SameBytes(text.data(), data, size));
  ExactBytes again(static_cast<size_t>(d));
  int d2 = EscapeDecode(text.chars(), e, again.data(), static_cast<int32_t>(again.size()));
  VZ_FUZZ_CHECK(d2 == d && SameBytes(again.data(), out.data(), size_t(d)));

  // Too small a destination for the decoded bytes.
  if (d > 0) {
    size_t small = shortBy % static_cast<size_t>(d);
    ExactBytes cut(small);
    VZ_FUZZ_CHECK(EscapeDecode(src.chars(), n, cut.data(), static_cast<int32_t>(small)) == -1);
  }
}

void CheckBase64(const unsigned char* data, size_t size, size_t shortBy) {
  const int32_t n = static_cast<int32_t>(size);

  // Encode any bytes, then decode the text back.
  {
    size_t len = 4 * ((size + 2) / 3);
    ExactBytes text(len + 1);
    int e = Base64Encode(data, static_cast<uint32_t>(size), text.chars(),
                         static_cast<int32_t>(text.size()));
    VZ_FUZZ_CHECK(e == static_cast<int>(len) && text.chars()[e] == '\0');
    ExactBytes back(size);
    int d = Base64Decode(text.chars(), e, back.data(), static_cast<int32_t>(back.size()));
    VZ_FUZZ_CHECK(d == n && SameBytes(back.data(), data, size));

    size_t small = shortBy % (len + 1);
    ExactBytes cut(small);
    VZ_FUZZ_CHECK(Base64Encode(data, static_cast<uint32_t>(size), cut.chars(),
                               static_cast<int32_t>(small)) == -1);
  }

  // Decode the input as text, exactly its bytes; also every shorter length, which must not make
  // the decoder look further.
  ExactBytes src(data, size);
  ExactBytes out(size);
  int d = Base64Decode(src.chars(), n, out.data(), static_cast<int32_t>(out.size()));
  size_t prefix = shortBy % (size + 1);
  ExactBytes head(src.data(), prefix);
  ExactBytes headOut(prefix);
  int dh = Base64Decode(head.chars(), static_cast<int32_t>(prefix), headOut.data(),
                        static_cast<int32_t>(prefix));
  VZ_FUZZ_CHECK(dh <= static_cast<int>(prefix) * 3 / 4);
  if (d < 0) return;
  VZ_FUZZ_CHECK(d <= n * 3 / 4);

  ExactBytes text(4 * ((static_cast<size_t>(d) + 2) / 3) + 1);
  int e = Base64Encode(out.data(), static_cast<uint32_t>(d), text.chars(),
                       static_cast<int32_t>(text.size()));
  VZ_FUZZ_CHECK(e >= 0);
  ExactBytes again(static_cast<size_t>(d));
  int d2 = Base64Decode(text.chars(), e, again.data(), static_cast<int32_t>(again.size()));
  VZ_FUZZ_CHECK(d2 == d && SameBytes(again.data(), out.data(), size_t(d)));

  // Canonical text: "=" only at the end, zero fill bits. The encoder writes exactly that.
  bool canonical = size % 4 == 0;
  for (size_t i = 0; canonical && i < size; ++i) {
    if (data[i] == '=' && i + 2 < size && !(i + 2 == size - 1 && data[i + 1] == '=')) {
      canonical = false;
    }
  }
  if (canonical && size >= 4) {
    const unsigned char* g = data + size - 4;
    if (g[2] == '=') {
      canonical = (g_Base64DecodeTable[g[1]] & 15) == 0;
    } else if (g[3] == '=') {
      canonical = (g_Base64DecodeTable[g[2]] & 3) == 0;
    }
  }
  if (canonical) VZ_FUZZ_CHECK(e == n && SameBytes(text.data(), data, size));
}

// The escape code at the portable level and at every vector level up to the one the processor
// gives, over the same input, with a destination that fits and one that may not. A refused
// decode keeps the portable form's prefix (found with two fills) and writes nothing else but
// zeroes within the room.
// The levels above the processor's are not compared; the run says so once, at its start.
int EscapeLevelToCompare() {
  const int level = GetEscapeVectorLevel();
  if (level < vz::kVectorAvx512) {
    std::fprintf(stderr,
                 "CodecFuzzer: the escape code's vector levels %d to %d are not compared here "
                 "(this processor or the tables give level %d)\n",
                 level + 1, int(vz::kVectorAvx512), level);
  }
  return level;
}

void CheckEscapeForms(const unsigned char* data, size_t size, size_t shortBy) {
  static const int detected = EscapeLevelToCompare();
  if (detected == kVectorNone) return;
  const int32_t n = static_cast<int32_t>(size);
  ExactBytes src(data, size);
  for (size_t room : {size, shortBy % (size + 1)}) {
    ExactBytes want(room), other(room), got(room);
    if (room) std::memset(want.data(), 0xEE, room);
    if (room) std::memset(other.data(), 0x5A, room);
    SetEscapeVectorLevel(kVectorNone);
    const int d0 = EscapeDecode(src.chars(), n, want.data(), int32_t(room));
    EscapeDecode(src.chars(), n, other.data(), int32_t(room));
    size_t kept = 0;
    while (kept < room && want.data()[kept] == other.data()[kept]) ++kept;
    for (int level = kVectorSsse3; level <= detected; ++level) {
      if (room) std::memset(got.data(), 0xEE, room);
      SetEscapeVectorLevel(level);
      const int d1 = EscapeDecode(src.chars(), n, got.data(), int32_t(room));
      VZ_FUZZ_CHECK(d0 == d1);
      for (size_t i = 0; i < room; ++i) {
        const unsigned char b = got.data()[i];
        VZ_FUZZ_CHECK(b == want.data()[i] || (d0 < 0 && i >= kept && b == 0));
      }
    }
  }
  for (size_t room : {2 * size + 1, shortBy % (2 * size + 2)}) {
    ExactBytes text0(room), text1(room);
    SetEscapeVectorLevel(kVectorNone);
    const int e0 = EscapeEncode(data, static_cast<uint32_t>(size), text0.chars(), int32_t(room));
    for (int level = kVectorSsse3; level <= detected; ++level) {
      SetEscapeVectorLevel(level);
      const int e1 = EscapeEncode(data, static_cast<uint32_t>(size), text1.chars(), int32_t(room));
      VZ_FUZZ_CHECK(e0 == e1);
      if (e0 >= 0) VZ_FUZZ_CHECK(SameBytes(text0.data(), text1.data(), size_t(e0) + 1));
    }
  }
  SetEscapeVectorLevel(detected);
}

// Base64 at the portable level and at the level the processor gives, over the same input.
void CheckBase64Forms(const unsigned char* data, size_t size) {
  static const int detected = GetBase64VectorLevel();
  if (detected == kVectorNone) return;
  const int32_t n = static_cast<int32_t>(size);
  ExactBytes src(data, size);
  ExactBytes out0(size), out1(size);
  SetBase64VectorLevel(kVectorNone);
  int d0 = Base64Decode(src.chars(), n, out0.data(), n);
  SetBase64VectorLevel(detected);
  int d1 = Base64Decode(src.chars(), n, out1.data(), n);
  VZ_FUZZ_CHECK(d0 == d1);
  if (d0 > 0) VZ_FUZZ_CHECK(SameBytes(out0.data(), out1.data(), size_t(d0)));

  size_t len = 4 * ((size + 2) / 3) + 1;
  ExactBytes text0(len), text1(len);
  SetBase64VectorLevel(kVectorNone);
  int e0 = Base64Encode(data, static_cast<uint32_t>(size), text0.chars(), int32_t(len));
  SetBase64VectorLevel(detected);
  int e1 = Base64Encode(data, static_cast<uint32_t>(size), text1.chars(), int32_t(len));
  VZ_FUZZ_CHECK(e0 == e1 && SameBytes(text0.data(), text1.data(), len));
}

void CheckCipher(const unsigned char* data, size_t size) {
  ExactBytes block(data, size);
  int r = g_LibraryCipher.Encrypt(block.data(), static_cast<uint32_t>(size));
  if (size % 8 != 0) {
    VZ_FUZZ_CHECK(r == 0 && SameBytes(block.data(), data, size));
    VZ_FUZZ_CHECK(g_LibraryCipher.Decrypt(block.data(), static_cast<uint32_t>(size)) == 0);
    VZ_FUZZ_CHECK(SameBytes(block.data(), data, size));
    return;
  }
  VZ_FUZZ_CHECK(r == 1);
  // The same, one block at a time through the block function: left half bytes 0-3, right 4-7,
  // both little-endian.
  for (size_t at = 0; at < size; at += 8) {
    uint32_t left = LoadU32(data + at), right = LoadU32(data + at + 4);
    g_LibraryCipher.EncryptBlock(left, right);
    VZ_FUZZ_CHECK(LoadU32(block.data() + at) == left && LoadU32(block.data() + at + 4) == right);
  }
  VZ_FUZZ_CHECK(g_LibraryCipher.Decrypt(block.data(), static_cast<uint32_t>(size)) == 1);
  VZ_FUZZ_CHECK(SameBytes(block.data(), data, size));
}

// The enciphered block of an item, as a reader unpacks it.
void CheckUnpack(const unsigned char* data, size_t size) {
  ExactBytes block(data, size);
  Scratch scratch;
  const unsigned char* value = nullptr;
  uint32_t length = 0;
  const uint32_t code =
      DecipherItemValue(block.data(), static_cast<uint32_t>(size), scratch, &value, &length);
  VZ_FUZZ_CHECK(SameBytes(block.data(), data, size));  // deciphered in scratch, not in place
  VZ_FUZZ_CHECK(code == 0 || code == vz::kQdErrCipher);
  if (code != 0) return;
  VZ_FUZZ_CHECK(size >= 8 && size % 8 == 0 && length <= size - 2);
  std::vector<unsigned char> plain(value, value + length);

  Scratch packScratch, unpackScratch;
  const unsigned char* packed = nullptr;
  uint32_t packedLength = 0;
  VZ_FUZZ_CHECK(EncipherItemValue(plain.data(), length, packScratch, &packed, &packedLength) == 0);
  VZ_FUZZ_CHECK(packedLength == (length + 9) / 8 * 8 && packedLength <= size);
  const unsigned char* back = nullptr;
  uint32_t backLength = 0;
  VZ_FUZZ_CHECK(DecipherItemValue(packed, packedLength, unpackScratch, &back, &backLength) == 0);
  VZ_FUZZ_CHECK(backLength == length && SameBytes(back, plain.data(), length));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 70000) return 0;
  // The last byte, when there is one, only picks the short destination sizes.
  size_t shortBy = size ? data[size - 1] * 131u + size : 0;
  CheckEscape(data, size, shortBy);
  CheckBase64(data, size, shortBy);
  CheckEscapeForms(data, size, shortBy);
  CheckBase64Forms(data, size);
  CheckCipher(data, size);
  CheckUnpack(data, size);
  return 0;
}
