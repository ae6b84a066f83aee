#include "common/CodedValue.h"

#include <cstring>

#include "codec/Base64.h"
#include "codec/Blowfish.h"
#include "codec/Coding.h"
#include "common/MessageReader.h"

namespace vz {

namespace {

// Lengths between the stages are 16-bit. A block of n bytes takes ((n + 9) / 8) * 8, which
// stays within 65535 up to n = 65526; a Base64 text takes 4 * ceil(n / 3) characters, which
// stays within 65535 up to n = 49149 (65532 characters).
using vz::kMaxEncipheredValue;
const uint32_t kMaxBase64Input = 49149;

uint32_t BlockLength(uint32_t valueLength) {
  return (valueLength + 9) / 8 * 8;
}

}  // namespace

uint32_t EncipherItemValue(const unsigned char* value, uint32_t length, Scratch& scratch,
                           const unsigned char** out, uint32_t* outLength) {
  if (length > kMaxEncipheredValue) return kQdErrCipher;
  const uint32_t blockLength = BlockLength(length);
  // Zeroed: the fill bytes travel, and must not carry whatever the scratch held before.
  unsigned char* block = scratch.ReserveZeroed(blockLength);
  if (block == nullptr) return kQdErrNoScratch;
  StoreU16(block, static_cast<uint16_t>(length));
  if (length != 0) std::memcpy(block + 2, value, length);
  if (!g_LibraryCipher.Encrypt(block, blockLength)) return kQdErrCipher;
  *out = block;
  *outLength = blockLength;
  return 0;
}

uint32_t Base64EncodeItemValue(const unsigned char* value, uint32_t length, Scratch& scratch,
                               const unsigned char** out, uint32_t* outLength) {
  if (length > kMaxBase64Input) return kQdErrBase64;
  // The text and the terminator Base64Encode writes.
  const uint32_t size = 4 * ((length + 2) / 3) + 1;
  char* text = scratch.ReserveText(size);
  if (text == nullptr) return kQdErrNoScratch;
  int written = Base64Encode(value, length, text, static_cast<int32_t>(size));
  if (written < 0) return kQdErrBase64;
  *out = reinterpret_cast<const unsigned char*>(text);
  *outLength = static_cast<uint32_t>(written);
  return 0;
}

uint32_t Base64DecodeItemValue(const unsigned char* text, uint32_t length, Scratch& scratch,
                               const unsigned char** out, uint32_t* outLength) {
  if (length > 0x7FFFFFFF) return kQdErrBase64;
  const uint32_t size = length / 4 * 3 + 3;
  unsigned char* bytes = scratch.Reserve(size);
  if (bytes == nullptr) return kQdErrNoScratch;
  int n = Base64Decode(reinterpret_cast<const char*>(text), static_cast<int32_t>(length), bytes,
                       static_cast<int32_t>(size));
  if (n < 0) return kQdErrBase64;
  *out = bytes;
  *outLength = static_cast<uint32_t>(n);
  return 0;
}

uint32_t DecipherItemValue(const unsigned char* block, uint32_t length, Scratch& scratch,
                           const unsigned char** out, uint32_t* outLength) {
  if (length == 0 || length % 8 != 0) return kQdErrCipher;
  unsigned char* plain = scratch.Reserve(length);
  if (plain == nullptr) return kQdErrNoScratch;
  std::memmove(plain, block, length);
  if (!g_LibraryCipher.Decrypt(plain, length)) return kQdErrCipher;
  const uint32_t stored = LoadU16(plain);
  if (stored > length - 2) return kQdErrCipher;
  *out = plain + 2;
  *outLength = stored;
  return 0;
}

}  // namespace vz
