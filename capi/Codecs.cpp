// The value codecs of the C interface: the escape code, Base64 and the enciphered item form, over
// the library's own codecs, with the out conventions of the header.
#include "capi/CInterface.h"
#include "codec/Base64.h"
#include "codec/Blowfish.h"
#include "codec/Escape.h"
#include "codec/Scratch.h"
#include "common/CodedValue.h"
#include "common/MessageErrors.h"

namespace vz::capi {
namespace {

constexpr size_t kMaxCodecInput = 0x3FFFFFFF;  // its coded forms still count in 32 signed bits
using vz::kMaxEncipheredValue;

int32_t Room(size_t capacity) {
  return static_cast<int32_t>(capacity < 0x7FFFFFFF ? capacity : 0x7FFFFFFF);
}

int EscapeEncodeTo(const void* data, size_t n, char* out, size_t capacity, size_t* length) {
  const unsigned char* src = static_cast<const unsigned char*>(data);
  if (capacity > 0) {
    const int written = EscapeEncode(src, static_cast<uint32_t>(n), out, Room(capacity));
    if (written >= 0) {
      if (length) *length = static_cast<size_t>(written);
      return VZ_OK;
    }
  }
  Scratch scratch;  // 2n + 1 always holds the escaped text
  char* whole = scratch.ReserveText(2 * n + 1);
  if (whole == nullptr) return VZ_E_NOMEM;
  const int written =
      EscapeEncode(src, static_cast<uint32_t>(n), whole, static_cast<int32_t>(2 * n + 1));
  if (written < 0) return VZ_E_INTERNAL;
  return TextOut(whole, static_cast<size_t>(written), out, capacity, length);
}

int Base64EncodeTo(const void* data, size_t n, char* out, size_t capacity, size_t* length) {
  const unsigned char* src = static_cast<const unsigned char*>(data);
  const size_t needed = 4 * ((n + 2) / 3);
  if (needed >= capacity) return TextOut("", needed, out, capacity, length);
  const int written =
      Base64Encode(src, static_cast<uint32_t>(n), out, static_cast<int32_t>(needed + 1));
  if (written < 0) return VZ_E_INTERNAL;
  if (length) *length = static_cast<size_t>(written);
  return VZ_OK;
}

// Decodes with decode (EscapeDecode or Base64Decode), whose -1 stands for a refused text and for
// too small a room alike: a refusal into room of bound bytes, which always suffices, tells them
// apart.
template <class Decode>
int DecodeTo(Decode decode, const char* text, size_t n, size_t bound, void* out, size_t capacity,
             size_t* length) {
  if (capacity > 0) {
    const int got =
        decode(text, static_cast<int32_t>(n), static_cast<unsigned char*>(out), Room(capacity));
    if (got >= 0) {
      if (length) *length = static_cast<size_t>(got);
      return VZ_OK;
    }
    if (capacity >= bound) return VZ_E_INVALID;
  }
  Scratch scratch;
  unsigned char* whole = scratch.Reserve(bound);
  if (whole == nullptr) return VZ_E_NOMEM;
  const int got = decode(text, static_cast<int32_t>(n), whole, static_cast<int32_t>(bound));
  if (got < 0) return VZ_E_INVALID;
  return BytesOut(whole, static_cast<size_t>(got), out, capacity, length);
}

int EscapeDecodeTo(const char* text, size_t n, void* out, size_t capacity, size_t* length) {
  if (n == 0) return BytesOut(nullptr, 0, out, capacity, length);
  return DecodeTo(EscapeDecode, text, n, n, out, capacity, length);
}

int Base64DecodeTo(const char* text, size_t n, void* out, size_t capacity, size_t* length) {
  if (n == 0) return BytesOut(nullptr, 0, out, capacity, length);
  if (n % 4 != 0) return VZ_E_INVALID;
  return DecodeTo(Base64Decode, text, n, n / 4 * 3, out, capacity, length);
}

int EncipherTo(const void* value, size_t n, void* out, size_t capacity, size_t* length) {
  Scratch scratch;
  const unsigned char* block = nullptr;
  uint32_t blockLength = 0;
  const uint32_t code = EncipherItemValue(static_cast<const unsigned char*>(value),
                                          static_cast<uint32_t>(n), scratch, &block, &blockLength);
  if (code == kQdErrNoScratch) return VZ_E_NOMEM;
  if (code != 0) return VZ_E_INTERNAL;
  return BytesOut(block, blockLength, out, capacity, length);
}

int DecipherTo(const void* block, size_t n, void* out, size_t capacity, size_t* length) {
  if (n == 0) return VZ_E_INVALID;
  Scratch scratch;
  const unsigned char* value = nullptr;
  uint32_t valueLength = 0;
  const uint32_t code = DecipherItemValue(static_cast<const unsigned char*>(block),
                                          static_cast<uint32_t>(n), scratch, &value, &valueLength);
  if (code == kQdErrNoScratch) return VZ_E_NOMEM;
  if (code != 0) return VZ_E_INVALID;
  return BytesOut(value, valueLength, out, capacity, length);
}

}  // namespace
}  // namespace vz::capi

namespace capi = vz::capi;
using capi::Guarded;

namespace {

// The one body of the codec entry points: the pointer and length checks, then convert.
// in may be NULL for length 0.
template <class In, class Out, class Convert>
int CodecEntry(const In* in, size_t length, size_t maxLength, Out* out, size_t capacity,
               size_t* outLength, Convert convert) {
  return Guarded([&] {
    if ((in == nullptr && length != 0) || length > maxLength || capi::BadOut(out, capacity))
      return VZ_E_ARGUMENT;
    const In* source = in != nullptr ? in : reinterpret_cast<const In*>(capi::kNoBytes);
    return convert(source, length, out, capacity, outLength);
  });
}

}  // namespace

int VZ_CALL vz_escape_encode(const void* data, size_t length, char* out, size_t capacity,
                             size_t* out_length) {
  return CodecEntry(data, length, capi::kMaxCodecInput, out, capacity, out_length,
                    capi::EscapeEncodeTo);
}

int VZ_CALL vz_escape_decode(const char* text, size_t length, void* out, size_t capacity,
                             size_t* out_length) {
  return CodecEntry(text, length, capi::kMaxCodecInput, out, capacity, out_length,
                    capi::EscapeDecodeTo);
}

int VZ_CALL vz_base64_encode(const void* data, size_t length, char* out, size_t capacity,
                             size_t* out_length) {
  return CodecEntry(data, length, capi::kMaxCodecInput, out, capacity, out_length,
                    capi::Base64EncodeTo);
}

int VZ_CALL vz_base64_decode(const char* text, size_t length, void* out, size_t capacity,
                             size_t* out_length) {
  return CodecEntry(text, length, capi::kMaxCodecInput, out, capacity, out_length,
                    capi::Base64DecodeTo);
}

int VZ_CALL vz_encipher_item(const void* value, size_t length, void* out, size_t capacity,
                             size_t* out_length) {
  return CodecEntry(value, length, vz::kMaxEncipheredValue, out, capacity, out_length,
                    capi::EncipherTo);
}

int VZ_CALL vz_decipher_item(const void* block, size_t length, void* out, size_t capacity,
                             size_t* out_length) {
  return CodecEntry(block, length, UINT32_MAX, out, capacity, out_length, capi::DecipherTo);
}
