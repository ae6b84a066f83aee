#include "stream/ByteStream.h"

#include <cstring>

#include "codec/Coding.h"

using vz::LoadU16;
using vz::LoadU32;
using vz::LoadU64;
using vz::StoreU16;
using vz::StoreU32;
using vz::StoreU64;

#if defined(__clang__)
#define VZ_ALWAYS_INLINE inline __attribute__((always_inline))
#define VZ_ARGUMENT_BYTES_AS_PASSED __attribute__((no_sanitize("address", "coverage")))
#elif defined(__GNUC__)
#define VZ_ALWAYS_INLINE inline __attribute__((always_inline))
#define VZ_ARGUMENT_BYTES_AS_PASSED __attribute__((no_sanitize_address))
#else
#define VZ_ALWAYS_INLINE inline
#define VZ_ARGUMENT_BYTES_AS_PASSED
#endif

namespace {

// The bytes of a float or double argument as the caller passed them. Any copy of the value, a
// memcpy included, may be compiled into an x87 load and store on 32-bit x86, which quietens a
// signalling NaN; reads through volatile bytes cannot be. AddressSanitizer (which moves an
// argument whose address is taken into a frame of its own) and the fuzzers' coverage counters
// make the compiler copy the argument first, with that same load and store, so the two functions
// that call this are left out of their instrumentation.
template <size_t N>
VZ_ALWAYS_INLINE void ArgumentBytes(const void* argument, unsigned char (&raw)[N]) {
  const volatile unsigned char* q = static_cast<const volatile unsigned char*>(argument);
  for (size_t i = 0; i < N; ++i) raw[i] = q[i];
}

}  // namespace

// Clients built against this header allocate streams themselves: the object's size is fixed.
static_assert(sizeof(CByteStream) == (sizeof(void*) == 4 ? 20 : 32),
              "CByteStream is allocated by clients");

CByteStream::CByteStream(unsigned char* buffer, uint32_t capacity, uint32_t used)
    : m_pbyBuffer(buffer), m_dwCapacity(capacity), m_dwUsed(used), m_dwPosition(0) {}

CByteStream::CByteStream(const CByteStream& other) = default;
CByteStream& CByteStream::operator=(const CByteStream& other) = default;
CByteStream::~CByteStream() = default;

uint32_t CByteStream::GetUsed() const {
  return m_dwUsed;
}
void CByteStream::SeekToBegin() {
  m_dwPosition = 0;
}
void CByteStream::SeekToEnd() {
  m_dwPosition = m_dwUsed;
}
void CByteStream::SeekTo(uint32_t offset) {
  m_dwPosition = offset;
}
void CByteStream::Truncate() {
  m_dwPosition = m_dwUsed = 0;
}

// The strict bound: a fixed-width write never takes the last byte of the buffer.
int CByteStream::Put(const void* bytes, uint32_t n) {
  if (uint64_t(m_dwPosition) + n >= m_dwCapacity) return 0;
  if (n > 0) std::memmove(m_pbyBuffer + m_dwPosition, bytes, n);
  m_dwPosition += n;
  if (m_dwPosition > m_dwUsed) m_dwUsed = m_dwPosition;
  return 1;
}

int CByteStream::Take(void* bytes, uint32_t n) {
  if (uint64_t(m_dwPosition) + n > m_dwUsed) return 0;
  if (n > 0) std::memmove(bytes, m_pbyBuffer + m_dwPosition, n);
  m_dwPosition += n;
  return 1;
}

int CByteStream::WriteChar(char value) {
  return WriteByte(static_cast<unsigned char>(value));
}
int CByteStream::WriteByte(unsigned char value) {
  return Put(&value, 1);
}
int CByteStream::WriteShort(short value) {
  return WriteWord(static_cast<unsigned short>(value));
}
int CByteStream::WriteUShort(unsigned short value) {
  return WriteWord(value);
}
int CByteStream::WriteWord(unsigned short value) {
  unsigned char b[2];
  StoreU16(b, value);
  return Put(b, 2);
}
int CByteStream::WriteBool(int value) {
  return WriteUint(static_cast<unsigned int>(value));
}
int CByteStream::WriteInt(int value) {
  return WriteUint(static_cast<unsigned int>(value));
}
int CByteStream::WriteLong(long value) {
  return WriteUint(static_cast<unsigned int>(value));
}
int CByteStream::WriteULong(unsigned long value) {
  return WriteUint(static_cast<unsigned int>(value));
}
int CByteStream::WriteUint(unsigned int value) {
  unsigned char b[4];
  StoreU32(b, value);
  return Put(b, 4);
}
int CByteStream::WriteDWord(unsigned long value) {
  return WriteUint(static_cast<unsigned int>(value));
}
VZ_ARGUMENT_BYTES_AS_PASSED int CByteStream::WriteFloat(float value) {
  unsigned char raw[4], b[4];
  ArgumentBytes(&value, raw);
  uint32_t bits;
  std::memcpy(&bits, raw, 4);
  StoreU32(b, bits);
  return Put(b, 4);
}
VZ_ARGUMENT_BYTES_AS_PASSED int CByteStream::WriteDouble(double value) {
  unsigned char raw[8], b[8];
  ArgumentBytes(&value, raw);
  uint64_t bits;
  std::memcpy(&bits, raw, 8);
  StoreU64(b, bits);
  return Put(b, 8);
}

int CByteStream::WriteBinary(const void* data, uint32_t length) {
  if (data == nullptr && length > 0) return 0;
  return Put(data, length);
}

// The loose bound: the string with its zero byte may end exactly at capacity.
int CByteStream::WriteString(const char* text) {
  if (text == nullptr) text = "";
  uint64_t n = uint64_t(std::strlen(text)) + 1;
  if (m_dwPosition + n > m_dwCapacity) return 0;
  std::memmove(m_pbyBuffer + m_dwPosition, text, static_cast<size_t>(n));
  m_dwPosition += static_cast<uint32_t>(n);
  if (m_dwPosition > m_dwUsed) m_dwUsed = m_dwPosition;
  return 1;
}

int CByteStream::ReadChar(char& value) {
  unsigned char b;
  if (!Take(&b, 1)) return 0;
  value = static_cast<char>(b);
  return 1;
}
int CByteStream::ReadByte(unsigned char& value) {
  return Take(&value, 1);
}
int CByteStream::ReadShort(short& value) {
  unsigned short v;
  if (!ReadWord(v)) return 0;
  value = static_cast<short>(v);
  return 1;
}
int CByteStream::ReadUShort(unsigned short& value) {
  return ReadWord(value);
}
int CByteStream::ReadWord(unsigned short& value) {
  unsigned char b[2];
  if (!Take(b, 2)) return 0;
  value = LoadU16(b);
  return 1;
}
int CByteStream::ReadBool(int& value) {
  return ReadInt(value);
}
int CByteStream::ReadInt(int& value) {
  unsigned int v;
  if (!ReadUint(v)) return 0;
  value = static_cast<int>(v);
  return 1;
}
int CByteStream::ReadLong(long& value) {
  int v;
  if (!ReadInt(v)) return 0;
  value = v;
  return 1;
}
int CByteStream::ReadULong(unsigned long& value) {
  unsigned int v;
  if (!ReadUint(v)) return 0;
  value = v;
  return 1;
}
int CByteStream::ReadUint(unsigned int& value) {
  unsigned char b[4];
  if (!Take(b, 4)) return 0;
  value = LoadU32(b);
  return 1;
}
int CByteStream::ReadDWord(unsigned long& value) {
  return ReadULong(value);
}

// The bit pattern goes straight into the variable: no float value is formed on the way, which
// on x87 would quiet a signalling NaN.
int CByteStream::ReadFloat(float& value) {
  unsigned char b[4];
  if (!Take(b, 4)) return 0;
  uint32_t bits = LoadU32(b);
  std::memcpy(&value, &bits, 4);
  return 1;
}
int CByteStream::ReadDouble(double& value) {
  unsigned char b[8];
  if (!Take(b, 8)) return 0;
  uint64_t bits = LoadU64(b);
  std::memcpy(&value, &bits, 8);
  return 1;
}

int CByteStream::ReadBinary(void* data, uint32_t length) {
  if (data == nullptr && length > 0) return 0;
  return Take(data, length);
}

int CByteStream::ReadString(char* text, uint32_t size) {
  if (size == 0 || text == nullptr || m_dwPosition >= m_dwUsed) return 0;
  const unsigned char* start = m_pbyBuffer + m_dwPosition;
  const void* zero = std::memchr(start, 0, m_dwUsed - m_dwPosition);
  if (zero == nullptr) return 0;
  uint32_t n = static_cast<uint32_t>(static_cast<const unsigned char*>(zero) - start) + 1;
  uint32_t m = n < size ? n : size;
  std::memmove(text, start, m);
  text[m - 1] = '\0';
  m_dwPosition += n;
  return 1;
}
