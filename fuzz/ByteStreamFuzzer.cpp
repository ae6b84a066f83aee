// CByteStream under a sequence of writes, reads and seeks decoded from the input, next to a
// plain model of its three numbers and its bytes. Every result, every value read and every
// byte of the buffer must agree with the model; the buffer is an exact-size heap block, so a
// read or write outside it is a sanitizer finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "stream/ByteStream.h"

namespace {

// Expected state of the stream. Neither used nor position is bound by capacity: used can start
// above it, and a seek can put position past both, so the bounds are tested in Put and Take rather
// than kept as invariants.
struct Model {
  std::vector<unsigned char> bytes;  // the whole buffer
  uint32_t capacity = 0;
  uint32_t used = 0;
  uint32_t position = 0;

  // The fixed-width writes and WriteBinary: never the last byte of the buffer.
  int Put(const unsigned char* p, uint32_t n) {
    // The sum is taken in 64 bits because a seek can leave position near 2^32, where a 32-bit sum
    // would wrap and pass. With capacity 10 and position 6, three bytes end at 9 and fit; four end
    // at 10 and are refused. Even n = 0 is refused once position reaches capacity.
    if (uint64_t(position) + n >= capacity) return 0;
    std::copy(p, p + n, bytes.begin() + position);
    position += n;
    // Overwriting earlier data leaves used alone; it grows only when the write ends beyond it.
    used = std::max(used, position);
    return 1;
  }
  int Take(unsigned char* p, uint32_t n) {
    // Reads are bounded by used, not capacity, and may reach the last used byte. A refused read
    // leaves position where it was.
    if (uint64_t(position) + n > used) return 0;
    std::copy(bytes.begin() + position, bytes.begin() + position + n, p);
    position += n;
    return 1;
  }
};

// Stores the low n bytes of v, lowest first, whatever the host's byte order: 0x1234 with n = 2
// gives 34 12.
void Le(uint64_t v, unsigned char* b, int n) {
  for (int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

// On 32-bit x86 without SSE a signalling NaN passed by value may arrive quietened: any copy
// through the x87 registers, the caller's own included, sets its quiet bit. When the bytes that
// a float write (width 4) or double write (width 8) stored at `at` are exactly the quietened
// pattern of bits, the model takes them.
void AcceptQuietened(Model& m, const unsigned char* buffer, uint32_t at, uint64_t bits, int width) {
#if defined(__i386__) && !defined(__SSE2_MATH__)
  const uint64_t exponent = width == 4 ? 0x7F800000u : 0x7FF0000000000000ull;
  const uint64_t quiet = width == 4 ? 0x00400000u : 0x0008000000000000ull;
  // All the fraction bits below the quiet bit.
  const uint64_t fraction = quiet - 1;
  // Leaves unless bits is a signalling NaN: exponent all ones, quiet bit clear and some lower
  // fraction bit set. Without that last test an infinity would pass. For width 4, 0x7F800001 goes
  // on and becomes 0x7FC00001.
  if ((bits & exponent) != exponent || (bits & quiet) || !(bits & fraction)) return;
  unsigned char q[8];
  Le(bits | quiet, q, width);
  // Any other stored pattern leaves the model unchanged, so the buffer comparison after the
  // operation still reports it.
  if (SameBytes(buffer + at, q, size_t(width))) std::copy(q, q + width, m.bytes.begin() + at);
#else
  (void)m, (void)buffer, (void)at, (void)bits, (void)width;
#endif
}

}  // namespace

// Each pass of the loop draws one operation, applies it to the stream and to the model, and leaves
// the two results in r and want for the common checks at the bottom.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Model m;
  m.capacity = in.ConsumeIntegralInRange<uint32_t>(0, 300);
  // Drawn independently of capacity, so data longer than the writable part is covered too.
  m.used = in.ConsumeIntegralInRange<uint32_t>(0, 300);
  // The caller's buffer holds what writes may use and the data already there.
  ExactBytes buffer(std::max(m.capacity, m.used));
  std::vector<unsigned char> fill = in.ConsumeBytes<unsigned char>(buffer.size());
  // ConsumeBytes returns fewer bytes when the input runs short; the padding gives buffer and model
  // the same defined start.
  fill.resize(buffer.size(), 0xA5);
  if (buffer.size()) std::memcpy(buffer.data(), fill.data(), buffer.size());
  m.bytes = fill;

  CByteStream first(buffer.data(), m.capacity, m.used);
  CByteStream stream(first);  // a copy works on the same buffer with the same numbers

  // Ends because drawing op takes at least one byte from the input; later draws in a pass may find
  // it exhausted and then yield defaults.
  while (in.remaining_bytes() > 0) {
    const int op = in.ConsumeIntegralInRange(0, 19);
    unsigned char b[8], got[8];
    int r = 0, want = 0;
    switch (op) {
      case 0: {
        unsigned char v = in.ConsumeIntegral<unsigned char>();
        r = in.ConsumeBool() ? stream.WriteByte(v) : stream.WriteChar(static_cast<char>(v));
        want = m.Put(&v, 1);
        break;
      }
      case 1: {
        short v = in.ConsumeIntegral<short>();
        Le(static_cast<uint16_t>(v), b, 2);
        const unsigned short u = static_cast<unsigned short>(v);
        switch (in.ConsumeIntegralInRange(0, 2)) {
          case 0:
            r = stream.WriteShort(v);
            break;
          case 1:
            r = stream.WriteUShort(u);
            break;
          default:
            r = stream.WriteWord(u);
            break;
        }
        want = m.Put(b, 2);
        break;
      }
      case 2: {
        int v = in.ConsumeIntegral<int>();
        Le(static_cast<uint32_t>(v), b, 4);
        const unsigned u = static_cast<unsigned>(v);
        float f;
        // Copies the bit pattern, so NaNs, infinities and denormals are written as well.
        std::memcpy(&f, &u, 4);
        switch (in.ConsumeIntegralInRange(0, 5)) {
          case 0:
            r = stream.WriteInt(v);
            break;
          case 1:
            r = stream.WriteBool(v);
            break;
          case 2:
            r = stream.WriteUint(u);
            break;
          case 3:
            r = stream.WriteDWord(u);
            break;
          case 4:
            r = stream.WriteULong(u);
            break;
          default:
            r = stream.WriteFloat(f);
            break;
        }
        // Taken before Put moves the position, since AcceptQuietened needs the place where the
        // value starts.
        const uint32_t at = m.position;
        want = m.Put(b, 4);
        if (r && want) AcceptQuietened(m, buffer.data(), at, u, 4);
        break;
      }
      case 3: {
        long v = in.ConsumeIntegral<long>();
        // Four bytes are expected even where long has eight: 0x100000002 is stored as 02 00 00 00.
        Le(static_cast<uint32_t>(v), b, 4);
        r = stream.WriteLong(v);
        want = m.Put(b, 4);
        break;
      }
      case 4: {
        uint64_t bits = in.ConsumeIntegral<uint64_t>();
        double v;
        std::memcpy(&v, &bits, 8);
        Le(bits, b, 8);
        r = stream.WriteDouble(v);
        const uint32_t at = m.position;
        want = m.Put(b, 8);
        if (r && want) AcceptQuietened(m, buffer.data(), at, bits, 8);
        break;
      }
      case 5: {
        std::vector<unsigned char> run =
            in.ConsumeBytes<unsigned char>(in.ConsumeIntegralInRange(0, 64));
        ExactBytes src(run.data(), run.size());
        r = stream.WriteBinary(src.data(), static_cast<uint32_t>(run.size()));
        want = m.Put(run.data(), static_cast<uint32_t>(run.size()));
        break;
      }
      case 6:
      case 7: {
        // Operation 7 passes a null pointer, and the model expects what an empty string gives: a
        // single zero byte.
        std::string text = op == 6 ? in.ConsumeRandomLengthString(64) : std::string();
        text = text.c_str();  // up to its first zero byte
        ExactBytes src(text.c_str(), text.size() + 1);
        r = op == 6 ? stream.WriteString(src.chars()) : stream.WriteString(nullptr);
        uint32_t n = static_cast<uint32_t>(text.size()) + 1;
        // Put does not serve here, because a string may fill the buffer's last byte. With capacity
        // 10 and position 6, "abc" and its zero end at 10 and are accepted.
        want = uint64_t(m.position) + n <= m.capacity;
        if (want) {
          std::copy(src.data(), src.data() + n, m.bytes.begin() + m.position);
          m.position += n;
          m.used = std::max(m.used, m.position);
        }
        break;
      }
      case 8: {
        unsigned char v = 0;
        char c = 0;
        const bool plain = in.ConsumeBool();
        r = plain ? stream.ReadByte(v) : stream.ReadChar(c);
        if (!plain) v = static_cast<unsigned char>(c);
        want = m.Take(got, 1);
        // Values are compared only when both sides succeed; differing results are caught after the
        // switch.
        if (r && want) VZ_FUZZ_CHECK(v == got[0]);
        break;
      }
      case 9: {
        short v = 0;
        unsigned short u = 0;
        switch (in.ConsumeIntegralInRange(0, 2)) {
          case 0:
            r = stream.ReadShort(v), u = static_cast<unsigned short>(v);
            break;
          case 1:
            r = stream.ReadUShort(u);
            break;
          default:
            r = stream.ReadWord(u);
            break;
        }
        want = m.Take(got, 2);
        if (r && want) VZ_FUZZ_CHECK(u == (got[0] | got[1] << 8));
        break;
      }
      case 10: {
        unsigned int v = 0;
        int i = 0;
        unsigned long ul = 0;
        float f = 0;
        switch (in.ConsumeIntegralInRange(0, 5)) {
          case 0:
            r = stream.ReadUint(v);
            break;
          case 1:
            r = stream.ReadInt(i), v = static_cast<unsigned>(i);
            break;
          case 2:
            r = stream.ReadBool(i), v = static_cast<unsigned>(i);
            break;
          case 3:
            r = stream.ReadDWord(ul), v = static_cast<unsigned>(ul);
            break;
          case 4:
            r = stream.ReadULong(ul), v = static_cast<unsigned>(ul);
            break;
          default:
            r = stream.ReadFloat(f), std::memcpy(&v, &f, 4);
            break;
        }
        // Two shifts by 16, since one by 32 would be undefined where unsigned long has 32 bits.
        VZ_FUZZ_CHECK(!r || (ul >> 16 >> 16) == 0);  // zero-extended on LP64
        want = m.Take(got, 4);
        Le(v, b, 4);
        if (r && want) VZ_FUZZ_CHECK(SameBytes(b, got, 4));
        break;
      }
      case 11: {
        long v = 0;
        r = stream.ReadLong(v);
        want = m.Take(got, 4);
        Le(static_cast<uint32_t>(v), b, 4);
        if (r && want) {
          VZ_FUZZ_CHECK(SameBytes(b, got, 4));
          // The value must be sign-extended into a wider long: FF FF FF FF reads as -1. The cast
          // of the top byte keeps its shift out of the sign bit of int.
          VZ_FUZZ_CHECK(v == static_cast<int32_t>(got[0] | got[1] << 8 | got[2] << 16 |
                                                  uint32_t(got[3]) << 24));
        }
        break;
      }
      case 12: {
        double v = 0;
        r = stream.ReadDouble(v);
        want = m.Take(got, 8);
        std::memcpy(b, &v, 8);
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        // Compared as bits, because a NaN is unequal to itself.
        Le(bits, b, 8);
        if (r && want) VZ_FUZZ_CHECK(SameBytes(b, got, 8));
        break;
      }
      case 13: {
        uint32_t n = in.ConsumeIntegralInRange<uint32_t>(0, 64);
        ExactBytes dst(n), ref(n);
        r = stream.ReadBinary(dst.data(), n);
        want = m.Take(ref.data(), n);
        if (r && want) VZ_FUZZ_CHECK(SameBytes(dst.data(), ref.data(), n));
        break;
      }
      case 14: {
        uint32_t room = in.ConsumeIntegralInRange<uint32_t>(0, 40);
        ExactBytes dst(room);
        r = stream.ReadString(dst.chars(), room);
        want = 0;
        if (room != 0 && m.position < m.used) {
          auto begin = m.bytes.begin() + m.position, end = m.bytes.begin() + m.used;
          auto zero = std::find(begin, end, 0);
          // Without a zero byte before used the read fails and position stays.
          if (zero != end) {
            uint32_t n = static_cast<uint32_t>(zero - begin) + 1;
            // A short destination cuts the text but still gets its zero: "hello" with room 4 gives
            // "hel".
            uint32_t k = std::min(n, room);
            want = 1;
            if (r) {
              VZ_FUZZ_CHECK(SameBytes(dst.data(), &*begin, k - 1) && dst.data()[k - 1] == 0);
            }
            // Moves past the whole string even when it was cut, by 6 for "hello", so the next read
            // starts after its zero.
            m.position += n;
          }
        }
        break;
      }
      case 15: {
        // Mixes arbitrary 32-bit targets with ones near the buffer, whose size is at most 300. The
        // position is taken unclamped; later reads and writes have to refuse it.
        uint32_t to = in.ConsumeBool() ? in.ConsumeIntegral<uint32_t>()
                                       : in.ConsumeIntegralInRange<uint32_t>(0, 310);
        stream.SeekTo(to);
        m.position = to;
        r = want = 1;
        break;
      }
      case 16:
        stream.SeekToBegin();
        m.position = 0;
        r = want = 1;
        break;
      case 17:
        stream.SeekToEnd();
        m.position = m.used;
        r = want = 1;
        break;
      case 18:
        stream.Truncate();
        // Only the numbers are reset; the buffer comparison below demands that the bytes stay.
        m.position = m.used = 0;
        r = want = 1;
        break;
      case 19: {
        // Starts with zero numbers, so an assignment that failed to carry capacity, used or
        // position would show in this or later operations.
        CByteStream copy(buffer.data(), 0, 0);
        copy = stream;
        stream = copy;
        r = want = 1;
        break;
      }
    }
    VZ_FUZZ_CHECK(r == want);
    VZ_FUZZ_CHECK(stream.GetUsed() == m.used);
    // Covers the whole buffer after refused operations too, so a write that fails must leave no
    // partial bytes. Position is not compared directly; an error in it shows through later reads
    // and writes.
    VZ_FUZZ_CHECK(SameBytes(buffer.data(), m.bytes.data(), buffer.size()));
  }
  return 0;
}
