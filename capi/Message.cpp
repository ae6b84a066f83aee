// The message handle of the C interface, and the cache and cookies it works with: binding a
// buffer, writing answers and requests, the return header put in front, the recorded errors and
// the cache fields. The reads are MessageRead.cpp.
#include <cstring>

#include "capi/CInterface.h"
#include "common/MessageErrors.h"

namespace vz::capi {
namespace {

// The text an error header carries for a fatal code; null for 0 and the common codes.
const char* FatalText(uint32_t code) {
  if (code == 0 || code == kQdErrNoField || code == kQdErrNoItem) return nullptr;
  return QdFatalErrorMessage(code);
}

}  // namespace
}  // namespace vz::capi

namespace capi = vz::capi;
using capi::Guarded;

// ---- the cache and the cookies ----

int VZ_CALL vz_cache_create(vz_cache** cache) {
  return Guarded([&] { return capi::CreatePlain(cache); });
}

void VZ_CALL vz_cache_free(vz_cache* cache) {
  delete cache;
}

int VZ_CALL vz_cache_set(vz_cache* cache, uint16_t field_id, const void* data, size_t length) {
  return Guarded([&] {
    if (cache == nullptr || length > capi::kMaxValue || (data == nullptr && length != 0))
      return VZ_E_ARGUMENT;
    size_t before = 0;
    const bool had = cache->impl.ValueLength(field_id, &before);
    if (cache->impl.SetCacheItemAsBinary(field_id, static_cast<const unsigned char*>(data),
                                         static_cast<uint16_t>(length)) == 1)
      return VZ_OK;
    // Refused: a new number in a full cache, or no memory for the array or the value.
    return !had && cache->impl.Full() ? VZ_E_REFUSED : VZ_E_NOMEM;
  });
}

int VZ_CALL vz_cache_get(const vz_cache* cache, uint16_t field_id, void* out, size_t capacity,
                         size_t* length) {
  return Guarded([&] {
    if (cache == nullptr || capi::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    size_t n = 0;
    if (!cache->impl.ValueLength(field_id, &n)) return VZ_E_NOT_FOUND;
    if (length) *length = n;
    if (n > capacity) return VZ_E_TOO_SMALL;
    uint16_t got = 0;
    if (cache->impl.GetCacheItemAsBinary(field_id, static_cast<uint16_t>(n),
                                         static_cast<unsigned char*>(out), &got) != 1)
      return VZ_E_INTERNAL;
    return VZ_OK;
  });
}

int VZ_CALL vz_cookies_create(vz_cookies** cookies) {
  return Guarded([&] { return capi::CreatePlain(cookies); });
}

void VZ_CALL vz_cookies_free(vz_cookies* cookies) {
  delete cookies;
}

int VZ_CALL vz_cookies_add(vz_cookies* cookies, uint16_t field_id, const char* value) {
  return Guarded([&] {
    if (cookies == nullptr || value == nullptr) return VZ_E_ARGUMENT;
    return cookies->impl.AddCookies(field_id, value) == 1 ? VZ_OK : VZ_E_REFUSED;
  });
}

int VZ_CALL vz_cookies_text(const vz_cookies* cookies, char* out, size_t capacity, size_t* length) {
  return Guarded([&] {
    if (cookies == nullptr || capi::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    return capi::TextOut(cookies->impl.GetCookies(), cookies->impl.GetCookiesLength(), out,
                         capacity, length);
  });
}
// ---- the message: binding ----

int VZ_CALL vz_message_create(vz_dict* dict, vz_cache* cache, vz_message** message) {
  return Guarded([&] {
    if (dict == nullptr) return VZ_E_ARGUMENT;
    return capi::Create(message, dict, cache);
  });
}

void VZ_CALL vz_message_free(vz_message* message) {
  delete message;
}

int VZ_CALL vz_message_bind_write(vz_message* message, uint16_t struct_id, char* buffer,
                                  size_t size) {
  return Guarded([&] {
    if (message == nullptr || buffer == nullptr || size == 0 || size > UINT32_MAX)
      return VZ_E_ARGUMENT;
    capi::Message& m = *capi::Current(message);
    m.binding_ = capi::Binding::kNone;
    if (m.CreateStruct(struct_id, buffer, static_cast<uint32_t>(size)) != 0) return VZ_E_NOT_FOUND;
    m.InitBuffer();
    m.binding_ = capi::Binding::kWrite;
    return VZ_OK;
  });
}

int VZ_CALL vz_message_bind_read(vz_message* message, uint16_t struct_id, const char* buffer,
                                 size_t size) {
  return Guarded([&] {
    if (message == nullptr || buffer == nullptr || size == 0 || size > UINT32_MAX)
      return VZ_E_ARGUMENT;
    capi::Message& m = *capi::Current(message);
    m.binding_ = capi::Binding::kNone;
    // Bound for reading, the message never writes its buffer: every call that would is refused
    // by the binding check, so the caller's const bytes stay untouched.
    if (m.CreateStructToRead(struct_id, const_cast<char*>(buffer), static_cast<uint32_t>(size)) !=
        0)
      return VZ_E_NOT_FOUND;
    m.binding_ = capi::Binding::kRead;
    return VZ_OK;
  });
}
// ---- the message: writing ----

int VZ_CALL vz_message_add_text(vz_message* message, const char* text, unsigned flags) {
  return capi::OnWritable(message, [&](capi::Message* m) {
    if (text == nullptr || !capi::ValidFlags(flags, true)) return VZ_E_ARGUMENT;
    if (flags == VZ_ITEM_DIGITS) return capi::Result(m->AddItemValue4X(text, 1));
    if (flags == VZ_ITEM_PLAIN || flags == VZ_ITEM_CODED)
      return capi::Result(m->AddItemValue(text, flags == VZ_ITEM_CODED ? 1 : 0));
    // One coded stage alone: the text's length limit first, recorded as AddItemValue does.
    const size_t n = std::strlen(text);
    if (n >= capi::kMaxValue) return capi::Result(m->AddItemValue(text, 0));
    return capi::Result(m->AddItemBinaryValue(
        reinterpret_cast<const unsigned char*>(text), static_cast<uint16_t>(n),
        (flags & VZ_ITEM_ENCIPHER) ? 1 : 0, (flags & VZ_ITEM_BASE64) ? 1 : 0));
  });
}

int VZ_CALL vz_message_add_bytes(vz_message* message, const void* data, size_t length,
                                 unsigned flags) {
  return capi::OnWritable(message, [&](capi::Message* m) {
    if ((data == nullptr && length != 0) || length > capi::kMaxValue ||
        !capi::ValidFlags(flags, false))
      return VZ_E_ARGUMENT;
    return capi::Result(m->AddItemBinaryValue(
        data != nullptr ? static_cast<const unsigned char*>(data) : capi::kNoBytes,
        static_cast<uint16_t>(length), (flags & VZ_ITEM_ENCIPHER) ? 1 : 0,
        (flags & VZ_ITEM_BASE64) ? 1 : 0));
  });
}

int VZ_CALL vz_message_add_long(vz_message* message, int32_t value) {
  return capi::OnWritable(
      message, [&](capi::Message* m) { return capi::Result(m->AddItemLongValue(value)); });
}

int VZ_CALL vz_message_add_flag(vz_message* message, uint8_t value) {
  return capi::OnWritable(
      message, [&](capi::Message* m) { return capi::Result(m->AddItemFlagValue(value)); });
}

int VZ_CALL vz_message_add_line(vz_message* message) {
  return capi::OnWritable(message, [&](capi::Message* m) { return capi::Result(m->AddLine()); });
}

int VZ_CALL vz_message_set_text(vz_message* message, uint16_t field_id, const char* text,
                                unsigned flags) {
  return capi::OnWritable(message, [&](capi::Message* m) {
    if (text == nullptr || !capi::ValidFlags(flags, true)) return VZ_E_ARGUMENT;
    if (flags == VZ_ITEM_DIGITS) return capi::Result(m->SetItemValue4X(field_id, text, 1));
    if (flags == VZ_ITEM_PLAIN || flags == VZ_ITEM_CODED)
      return capi::Result(m->SetItemValue(field_id, text, flags == VZ_ITEM_CODED ? 1 : 0));
    const size_t n = std::strlen(text);
    if (n >= capi::kMaxValue) return capi::Result(m->SetItemValue(field_id, text, 0));
    return capi::Result(m->SetItemBinaryValue(
        field_id, reinterpret_cast<const unsigned char*>(text), static_cast<uint16_t>(n),
        (flags & VZ_ITEM_ENCIPHER) ? 1 : 0, (flags & VZ_ITEM_BASE64) ? 1 : 0));
  });
}

int VZ_CALL vz_message_set_bytes(vz_message* message, uint16_t field_id, const void* data,
                                 size_t length, unsigned flags) {
  return capi::OnWritable(message, [&](capi::Message* m) {
    if ((data == nullptr && length != 0) || length > capi::kMaxValue ||
        !capi::ValidFlags(flags, false))
      return VZ_E_ARGUMENT;
    return capi::Result(m->SetItemBinaryValue(
        field_id, data != nullptr ? static_cast<const unsigned char*>(data) : capi::kNoBytes,
        static_cast<uint16_t>(length), (flags & VZ_ITEM_ENCIPHER) ? 1 : 0,
        (flags & VZ_ITEM_BASE64) ? 1 : 0));
  });
}

int VZ_CALL vz_message_set_long(vz_message* message, uint16_t field_id, int32_t value) {
  return capi::OnWritable(message, [&](capi::Message* m) {
    return capi::Result(m->SetItemLongValue(field_id, value));
  });
}

int VZ_CALL vz_message_set_flag(vz_message* message, uint16_t field_id, uint8_t value) {
  return capi::OnWritable(message, [&](capi::Message* m) {
    return capi::Result(m->SetItemFlagValue(field_id, value));
  });
}

int VZ_CALL vz_message_set_return(vz_message* message, int32_t return_no, const char* text,
                                  int32_t total, const vz_cookies* cookies, const char* next_page) {
  return capi::OnWritable(message, [&](capi::Message* m) {
    // SetReturn2 only reads the cookie object.
    CQdCookies* pairs = cookies != nullptr ? const_cast<capi::Cookies*>(&cookies->impl) : nullptr;
    return capi::Result(m->SetReturn2(return_no, text, total, pairs, next_page));
  });
}

int VZ_CALL vz_message_used_length(const vz_message* message, size_t* length) {
  if (message == nullptr || length == nullptr) return VZ_E_ARGUMENT;
  // Taking the dictionary anew may end the binding; the message object is the library's own.
  const capi::Message* m = capi::Writable(const_cast<vz_message*>(message));
  if (m == nullptr) return VZ_E_STATE;
  *length = m->UsedLength();
  return VZ_OK;
}
// ---- the message: errors and the cache ----

int VZ_CALL vz_message_last_error(const vz_message* message, uint32_t* fatal, uint32_t* common) {
  if (message == nullptr) return VZ_E_ARGUMENT;
  if (fatal) *fatal = message->impl.Fatal();
  if (common) *common = message->impl.Common();
  return VZ_OK;
}

int VZ_CALL vz_error_message(uint32_t code, char* out, size_t capacity, size_t* length) {
  return Guarded([&] {
    if (capi::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    const char* text = capi::FatalText(code);
    if (text == nullptr) return VZ_E_NOT_FOUND;
    return capi::TextOut(text, std::strlen(text), out, capacity, length);
  });
}

int VZ_CALL vz_message_take_cache_fields(vz_message* message) {
  return capi::OnBound(message, [&](capi::Message* m) {
    if (!m->hasCache) return VZ_E_STATE;
    return m->ExtractCacheField() == 1 ? VZ_OK : VZ_E_NOT_FOUND;
  });
}

int VZ_CALL vz_message_fill_cache_fields(vz_message* message) {
  return capi::OnWritable(message, [&](capi::Message* m) {
    if (!m->hasCache) return VZ_E_STATE;
    int filled = 0;
    const bool recorded = m->Recorded([m] { return m->AutoFillCacheAndCookiesToReq(); }, &filled);
    if (filled == 1) return VZ_OK;
    return recorded ? VZ_E_MESSAGE : VZ_E_NOT_FOUND;
  });
}

int VZ_CALL vz_message_fill_cache_and_add_line(vz_message* message) {
  return Guarded([&] {
    const int filled = vz_message_fill_cache_fields(message);
    if (filled == VZ_E_ARGUMENT || filled == VZ_E_STATE) return filled;
    const int closed = vz_message_add_line(message);
    return filled != VZ_OK ? filled : closed;
  });
}
