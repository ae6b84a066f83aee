// The reads of the C interface's message: the return header, the lines, and the items by column
// and by field number, each copied into the caller's memory whole or not at all.
#include <cstring>

#include "capi/CInterface.h"
#include "codec/Scratch.h"
#include "common/CodedValue.h"

namespace vz::capi {
namespace {

// Reads the value of an item into out (text: with a terminating zero byte), whole or not at all:
// the library's item decode has the same exact-size contract as this interface. VZ_E_NOT_FOUND
// when the line has no such item, VZ_E_INVALID when its text does not decode with the flags or
// its value holds more than a value can (a received text; it is not cut).
int ReadValue(Message& m, uint16_t column, uint32_t lineOffset, int mapping, unsigned flags,
              unsigned char* out, size_t capacity, bool text, size_t* length) {
  auto empty = [&] {
    if (text && capacity) out[0] = 0;
  };
  vz::ItemView item;
  if (!m.ItemAt(column, lineOffset, mapping, &item)) {
    empty();
    return VZ_E_NOT_FOUND;
  }
  unsigned coding = vz::kItemPlain;
  if (flags & VZ_ITEM_ENCIPHER) coding |= vz::kItemEnciphered;
  if (flags & VZ_ITEM_BASE64) coding |= vz::kItemBase64;
  if (flags & VZ_ITEM_DIGITS) coding = vz::kItemDigits;
  // A text needs its terminator's byte even when empty: capacity 0 holds no text at all.
  const size_t room = text ? (capacity ? capacity - 1 : 0) : capacity;
  const uint32_t fits = room < 0xFFFFFFFFu ? static_cast<uint32_t>(room) : 0xFFFFFFFFu;
  uint32_t n = 0;
  if (coding == vz::kItemDigits) {
    // The digit code carries a text, which ends at a zero byte (as the 4X reads read it): decoded
    // whole first, so that the length told is the text's.
    vz::Scratch room2;
    unsigned char* whole = room2.Reserve(item.length / 3 + 1);
    if (whole == nullptr) return VZ_E_NOMEM;
    if (vz::DecodeItem(item, coding, whole, item.length / 3 + 1, &n) !=
        vz::DecodeResult::kDecoded) {
      empty();
      return VZ_E_INVALID;
    }
    n = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(whole), n));
    return TextOut(reinterpret_cast<const char*>(whole), n, reinterpret_cast<char*>(out), capacity,
                   length);
  }
  const vz::DecodeResult r = vz::DecodeItem(item, coding, out, fits, &n);
  if (r == vz::DecodeResult::kNoMemory) return VZ_E_NOMEM;
  if (r == vz::DecodeResult::kInvalid || n > vz::kMaxItemValue) {
    empty();
    return VZ_E_INVALID;
  }
  if (length) *length = n;
  if (r == vz::DecodeResult::kTooSmall || (text && capacity == 0)) {
    empty();
    return VZ_E_TOO_SMALL;
  }
  if (text) out[n] = 0;
  return VZ_OK;
}

int ReadText(Message& m, uint16_t column, unsigned flags, char* out, size_t capacity,
             size_t* length) {
  return ReadValue(m, column, kCurrentLine, 1, flags, reinterpret_cast<unsigned char*>(out),
                   capacity, true, length);
}

// A header item of line 0, plain and unmapped.
int ReadHeaderText(Message& m, uint16_t column, char* out, size_t capacity, size_t* length) {
  return ReadValue(m, column, 0, 0, VZ_ITEM_PLAIN, reinterpret_cast<unsigned char*>(out), capacity,
                   true, length);
}

// Whether item column of the line at lineOffset reads at all; the number reads of the C++
// interface answer a sentinel that a stored value can equal.
int NumberReadable(Message& m, uint16_t column, uint32_t lineOffset, int mapping) {
  char scratch[260];
  if (m.GetItemValueWithMapper(column, scratch, sizeof scratch, 0, lineOffset, mapping) != nullptr)
    return VZ_OK;
  vz::ItemView item;
  return m.ItemAt(column, lineOffset, mapping, &item) ? VZ_E_INVALID : VZ_E_NOT_FOUND;
}

int ReadLong(Message& m, uint16_t column, int32_t* value) {
  const int status = NumberReadable(m, column, kCurrentLine, 1);
  if (status == VZ_OK) *value = m.GetItemLongValue(column, kCurrentLine);
  return status;
}

int ReadFlag(Message& m, uint16_t column, uint8_t* value) {
  const int status = NumberReadable(m, column, kCurrentLine, 1);
  if (status == VZ_OK) *value = m.GetItemFlagValue(column, kCurrentLine);
  return status;
}

// The next-page identifier of the header: the field without its leading "P".
int ReadNextPage(Message& m, char* out, size_t capacity, size_t* length) {
  Scratch scratch;
  char* field = scratch.ReserveText(kMaxValue + 1);
  if (field == nullptr) return VZ_E_NOMEM;
  size_t n = 0;
  const int status = ReadHeaderText(m, 4, field, kMaxValue + 1, &n);
  if (status != VZ_OK) return status;
  if (n == 0) return NotFoundText(out, capacity);
  if (field[0] != 'P') return VZ_E_INVALID;
  return TextOut(field + 1, n - 1, out, capacity, length);
}

// Runs read on the bound message with the column of the field; the field's absence from the
// structure is VZ_E_NOT_FOUND.
template <class Read>
int ByField(vz_message* message, uint16_t fieldID, Read read) {
  Message* m = Bound(message);
  if (m == nullptr) return NotBound(message);
  uint16_t column = 0;
  if (!m->ColumnOfField(fieldID, &column)) return VZ_E_NOT_FOUND;
  return read(*m, column);
}

template <class Read>
int ByColumn(vz_message* message, uint16_t column, Read read) {
  Message* m = Bound(message);
  if (m == nullptr) return NotBound(message);
  return read(*m, column);
}

}  // namespace
}  // namespace vz::capi

namespace capi = vz::capi;
using capi::Guarded;

// ---- the message: the check of a received text ----

static_assert(sizeof(vz_message_place) == 12, "a place is three 32-bit numbers");

int VZ_CALL vz_message_check(const vz_dict* dict, uint16_t struct_id, int request, const char* text,
                             size_t size, vz_message_place* place, char* out, size_t capacity,
                             size_t* length) {
  return Guarded([&] {
    if (dict == nullptr || (text == nullptr && size != 0) || size > UINT32_MAX ||
        (out == nullptr && capacity != 0))
      return VZ_E_ARGUMENT;
    if (out != nullptr && capacity != 0) out[0] = '\0';
    if (length != nullptr) *length = 0;
    const tagQDSTRUCT_INFO* structure = dict->impl->GetStructInfoNoMapping(struct_id);
    if (structure == nullptr) return VZ_E_NOT_FOUND;
    vz::CMessageReader reader(*structure,
                              request ? vz::MessageKind::kRequest : vz::MessageKind::kAnswer);
    reader.Feed(text, static_cast<uint32_t>(size));
    reader.Finish();
    while (reader.Skip()) {
    }
    if (reader.OutOfMemory()) return VZ_E_NOMEM;
    const vz::MessageShape& shape = reader.Shape();
    if (shape.fault == vz::ShapeFault::kNone) return VZ_OK;
    if (place != nullptr) *place = vz_message_place{shape.line, shape.column, shape.offset};
    // Refused all the same when the words do not fit: out is then empty, *length their length.
    const uint32_t room = capacity < UINT32_MAX ? static_cast<uint32_t>(capacity) : UINT32_MAX;
    const uint32_t told = reader.Describe(out, room);
    if (told >= room && room > 0) out[0] = '\0';
    if (length != nullptr) *length = told;
    return VZ_E_INVALID;
  });
}

// ---- the message: the return header ----

int VZ_CALL vz_message_return_no(vz_message* message, int32_t* return_no) {
  return capi::OnBound(message, [&](capi::Message* m) {
    if (return_no == nullptr) return VZ_E_ARGUMENT;
    if (!m->HasReturnHeader()) return VZ_E_NOT_FOUND;
    const int status = capi::NumberReadable(*m, 0, 0, 0);
    if (status == VZ_OK) *return_no = m->GetReturnNo();
    return status;
  });
}

int VZ_CALL vz_message_return_text(vz_message* message, char* out, size_t capacity,
                                   size_t* length) {
  return capi::OnBound(message, [&](capi::Message* m) {
    if (capi::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    if (!m->HasReturnHeader()) return capi::NotFoundText(out, capacity);
    return capi::ReadHeaderText(*m, 1, out, capacity, length);
  });
}

int VZ_CALL vz_message_return_total(vz_message* message, int32_t* total) {
  return capi::OnBound(message, [&](capi::Message* m) {
    if (total == nullptr) return VZ_E_ARGUMENT;
    if (!m->HasReturnHeader()) return VZ_E_NOT_FOUND;
    const int status = capi::NumberReadable(*m, 2, 0, 0);
    if (status == VZ_OK) *total = m->GetTotalReturn();
    return status;
  });
}

int VZ_CALL vz_message_return_cookies(vz_message* message, char* out, size_t capacity,
                                      size_t* length) {
  return capi::OnBound(message, [&](capi::Message* m) {
    if (capi::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    if (!m->HasReturnHeader()) return capi::NotFoundText(out, capacity);
    return capi::ReadHeaderText(*m, 3, out, capacity, length);
  });
}

int VZ_CALL vz_message_return_next_page(vz_message* message, char* out, size_t capacity,
                                        size_t* length) {
  return capi::OnBound(message, [&](capi::Message* m) {
    if (capi::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    if (!m->HasReturnHeader()) return capi::NotFoundText(out, capacity);
    return capi::ReadNextPage(*m, out, capacity, length);
  });
}

// ---- the message: lines and items ----

int VZ_CALL vz_message_line_count(vz_message* message, uint16_t* count) {
  return capi::OnBound(message, [&](capi::Message* m) {
    if (count == nullptr) return VZ_E_ARGUMENT;
    *count = m->GetLineCount();
    return VZ_OK;
  });
}

int VZ_CALL vz_message_move_to_line(vz_message* message, uint16_t line) {
  return capi::OnBound(
      message, [&](capi::Message* m) { return m->MoveToLine(line) == 1 ? VZ_OK : VZ_E_NOT_FOUND; });
}

int VZ_CALL vz_message_move_next(vz_message* message) {
  return capi::OnBound(
      message, [&](capi::Message* m) { return m->MoveNext() == 1 ? VZ_OK : VZ_E_NOT_FOUND; });
}
namespace {

// The item reads, one body each for text, bytes and numbers, shared by column and by field.
auto TextRead(unsigned flags, char* out, size_t capacity, size_t* length) {
  return [=](capi::Message& m, uint16_t column) {
    if (!capi::ValidFlags(flags, true) || capi::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    return capi::ReadText(m, column, flags, out, capacity, length);
  };
}

auto BytesRead(unsigned flags, void* out, size_t capacity, size_t* length) {
  return [=](capi::Message& m, uint16_t column) {
    if (!capi::ValidFlags(flags, false) || capi::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    return capi::ReadValue(m, column, capi::kCurrentLine, 1, flags,
                           static_cast<unsigned char*>(out), capacity, false, length);
  };
}

auto LongRead(int32_t* value) {
  return [=](capi::Message& m, uint16_t column) {
    if (value == nullptr) return VZ_E_ARGUMENT;
    return capi::ReadLong(m, column, value);
  };
}

auto FlagRead(uint8_t* value) {
  return [=](capi::Message& m, uint16_t column) {
    if (value == nullptr) return VZ_E_ARGUMENT;
    return capi::ReadFlag(m, column, value);
  };
}

}  // namespace

int VZ_CALL vz_message_get_text(vz_message* message, uint16_t column, unsigned flags, char* out,
                                size_t capacity, size_t* length) {
  return Guarded(
      [&] { return capi::ByColumn(message, column, TextRead(flags, out, capacity, length)); });
}

int VZ_CALL vz_message_get_text_by_field(vz_message* message, uint16_t field_id, unsigned flags,
                                         char* out, size_t capacity, size_t* length) {
  return Guarded(
      [&] { return capi::ByField(message, field_id, TextRead(flags, out, capacity, length)); });
}

int VZ_CALL vz_message_get_bytes(vz_message* message, uint16_t column, unsigned flags, void* out,
                                 size_t capacity, size_t* length) {
  return Guarded(
      [&] { return capi::ByColumn(message, column, BytesRead(flags, out, capacity, length)); });
}

int VZ_CALL vz_message_get_bytes_by_field(vz_message* message, uint16_t field_id, unsigned flags,
                                          void* out, size_t capacity, size_t* length) {
  return Guarded(
      [&] { return capi::ByField(message, field_id, BytesRead(flags, out, capacity, length)); });
}

int VZ_CALL vz_message_get_long(vz_message* message, uint16_t column, int32_t* value) {
  return Guarded([&] { return capi::ByColumn(message, column, LongRead(value)); });
}

int VZ_CALL vz_message_get_long_by_field(vz_message* message, uint16_t field_id, int32_t* value) {
  return Guarded([&] { return capi::ByField(message, field_id, LongRead(value)); });
}

int VZ_CALL vz_message_get_flag(vz_message* message, uint16_t column, uint8_t* value) {
  return Guarded([&] { return capi::ByColumn(message, column, FlagRead(value)); });
}

int VZ_CALL vz_message_get_flag_by_field(vz_message* message, uint16_t field_id, uint8_t* value) {
  return Guarded([&] { return capi::ByField(message, field_id, FlagRead(value)); });
}
