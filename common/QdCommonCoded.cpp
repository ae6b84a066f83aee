// CQdCommon: the digit-coded (4X) operations and nested messages.
//
// A nested message is a whole common message carried in three items of another, at the fields
// 1240 (its structure number), 1241 (its structure record's field numbers, 2 bytes each,
// little-endian, in Base64 form) and 1242 (its text, escape code only). The receiver's
// dictionary must define the nested structure exactly as the sender's did; the field list of
// 1241 is how the receiver finds out.
#include <cstdint>
#include <new>

#include "codec/Coding.h"
#include "codec/Scratch.h"
#include "common/DictSync.h"
#include "common/DigitCode.h"
#include "common/MessageErrors.h"
#include "common/MessageReader.h"
#include "common/QdCommon.h"
#include "dict/QdDict.h"

using vz::DigitCodeConvert;
using vz::DigitCodeUnconvert;
using vz::kQdErrNoScratch;
using vz::kQdErrTooLong;
using vz::LoadU16;
using vz::Scratch;
using vz::StoreU16;

namespace {

const uint16_t kNestedStructField = 1240;
const uint16_t kNestedFieldsField = 1241;
const uint16_t kNestedTextField = 1242;

// The 4X operations code at most 1023 digits, the code of the first kMaxDigitCodedText bytes of
// a text.
const uint16_t kDigitScratchSize = 3 * vz::kMaxDigitCodedText + 1;

// The item holds exactly the record's field numbers, in its order.
bool SameFieldList(const unsigned char* bytes, uint16_t length, const tagQDSTRUCT_INFO& record) {
  if (length != 2u * record.wFieldNum) return false;
  if (record.wFieldNum != 0 && record.pwFieldID == nullptr) return false;
  for (uint32_t i = 0; i < record.wFieldNum; ++i) {
    if (LoadU16(bytes + 2 * i) != record.pwFieldID[i]) return false;
  }
  return true;
}

}  // namespace

// ---- digit code ------------------------------------------------------------------------------

char* CQdCommon::ConvertString(const char* text, char* output, uint16_t size) {
  return DigitCodeConvert(text, output, size);
}

char* CQdCommon::UnconvertString(const char* digits, char* output, uint16_t size) {
  return DigitCodeUnconvert(digits, output, size);
}

int CQdCommon::AddItemValue4X(const char* text, int digitCode) {
  if (!digitCode) return AddItemValue(text, 0);
  Scratch room;
  char* digits = room.ReserveTextZeroed(kDigitScratchSize);
  if (digits == nullptr) return RecordFatal(kQdErrNoScratch);
  return AddItemValue(ConvertString(text, digits, kDigitScratchSize), 0);
}

int CQdCommon::SetItemValue4X(uint16_t fieldID, const char* text, int digitCode) {
  if (!digitCode) return SetItemValue(fieldID, text, 0);
  Scratch room;
  char* digits = room.ReserveTextZeroed(kDigitScratchSize);
  if (digits == nullptr) return RecordFatal(kQdErrNoScratch);
  return SetItemValue(fieldID, ConvertString(text, digits, kDigitScratchSize), 0);
}

char* CQdCommon::GetItemValue4X(uint16_t column, char* output, uint16_t size, int digitCode) {
  if (!digitCode) return GetItemValue(column, output, size, 0, kCurrentLine);
  Scratch room;
  char* digits = room.ReserveTextZeroed(kDigitScratchSize);
  if (digits == nullptr) return nullptr;
  GetItemValue(column, digits, kDigitScratchSize, 0, kCurrentLine);  // missing: no digits
  return UnconvertString(digits, output, size);
}

char* CQdCommon::GetItemValueFromID4X(uint16_t fieldID, char* output, uint16_t size,
                                      int digitCode) {
  if (!digitCode) return GetItemValueFromID(fieldID, output, size, 0, kCurrentLine);
  Scratch room;
  char* digits = room.ReserveTextZeroed(kDigitScratchSize);
  if (digits == nullptr) return nullptr;
  GetItemValueFromID(fieldID, digits, kDigitScratchSize, 0, kCurrentLine);
  return UnconvertString(digits, output, size);
}

// ---- nested messages -------------------------------------------------------------------------

int CQdCommon::AddItemQdCommonValue(CQdCommon* nested) {
  if (nested == nullptr) return 0;
  nested->SyncWithDict();
  if (!AddItemLongValue(nested->binding.structID)) return 0;
  const tagQDSTRUCT_INFO* record = nested->binding.structInfo;
  if (record == nullptr || (record->wFieldNum != 0 && record->pwFieldID == nullptr)) return 0;
  // 2 * wFieldNum reaches 131070: more than the 16-bit length of one item can carry.
  if (2u * record->wFieldNum > 0xFFFF) return RecordFatal(kQdErrTooLong);
  // The field numbers as 2 bytes each, little-endian, whatever the machine's own order.
  Scratch room;
  unsigned char* fields = room.Reserve(2u * record->wFieldNum);
  if (fields == nullptr) return RecordFatal(kQdErrNoScratch);
  for (uint32_t i = 0; i < record->wFieldNum; ++i) StoreU16(fields + 2 * i, record->pwFieldID[i]);
  if (!AddItemBinaryValue(fields, static_cast<uint16_t>(2u * record->wFieldNum), 0, 1)) return 0;
  // The text is taken by its length, not up to a zero byte: a message that is bound but not yet
  // written has no terminator in its buffer, and its text is empty. A nested message that
  // GetItemQdCommonValue bound (or a copy of it) holds the text it was received with, bound by
  // its length with nothing written into it: that text is forwarded whole, never as an empty one.
  uint32_t length = nested->binding.buffer != nullptr ? nested->textLen : 0;
  if (length == 0 && nested->binding.buffer != nullptr &&
      nested->binding.buffer == nested->state_.ownedBuffer)
    length = nested->TextEnd(0);
  if (lastFatalError) return 0;
  if (length >= 0xFFFF) return RecordFatal(kQdErrTooLong);
  return AddItemBinaryValue(reinterpret_cast<const unsigned char*>(nested->binding.buffer),
                            static_cast<uint16_t>(length), 0, 0);
}

int CQdCommon::GetItemQdCommonValue(CQdCommon* nested) {
  if (nested == nullptr) return 0;
  const int32_t number = GetItemLongValueFromID(kNestedStructField, kCurrentLine);
  if ((static_cast<uint32_t>(number) & 0xFFFF) == 0xFFFF) return 0;
  const uint16_t structID = static_cast<uint16_t>(number);

  // One buffer of this message's length and a terminator; it becomes the nested message's
  // buffer without a further copy. The two reads below are capped by its size and 16 bits.
  const uint64_t size = uint64_t(bufferLen) + 1;
  if (size > SIZE_MAX) return 0;
  char* buffer = new (std::nothrow) char[static_cast<size_t>(size)];
  if (buffer == nullptr) return 0;
  const uint16_t capacity = bufferLen < 0xFFFF ? static_cast<uint16_t>(bufferLen) : 0xFFFF;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(buffer);

  uint16_t length = 0;
  bool taken = false;
  const tagQDSTRUCT_INFO* record = nullptr;
  if (GetItemBinaryValueFromID(kNestedFieldsField, capacity, bytes, &length, 0, 1, kCurrentLine) &&
      nested->dict != nullptr && (record = nested->dict->GetStructInfo(structID)) != nullptr &&
      SameFieldList(bytes, length, *record) &&
      // The text read as bytes, by its length: a text cut at a zero byte it may carry would
      // bind the nested message to bytes it never sent.
      capacity > 0 &&
      GetItemBinaryValueFromID(kNestedTextField, static_cast<uint16_t>(capacity - 1), bytes,
                               &length, 0, 0, kCurrentLine)) {
    buffer[length] = '\0';
    // The buffer that the object owned until now, if it still owns one.
    char* earlier = nested->state_.ownedBy == nested ? nested->state_.ownedBuffer : nullptr;
    if (nested->CreateStruct(structID, buffer, length) == 0) {
      delete[] earlier;
      nested->state_.ownedBuffer = buffer;
      nested->state_.ownedBy = nested;
      taken = true;
    } else if (earlier != nullptr && nested->binding.buffer != earlier) {
      // The refused CreateStruct unbound the object from the buffer it owned: nothing uses it.
      delete[] earlier;
      nested->state_.ownedBuffer = nullptr;
      nested->state_.ownedBy = nullptr;
    }
  }
  if (!taken) delete[] buffer;
  return taken ? 1 : 0;
}

void CQdCommon::FreeQdCommonValue(CQdCommon* nested) {
  if (nested == nullptr) return;
  // Only a buffer that GetItemQdCommonValue took for this very object is released; a copy
  // names the original in its state and so only unbinds, and a caller's buffer is never released.
  if (nested->state_.ownedBy == nested && nested->state_.ownedBuffer != nullptr)
    delete[] nested->state_.ownedBuffer;
  nested->state_.ownedBuffer = nullptr;
  nested->state_.ownedBy = nullptr;
  if (nested->binding.buffer != nullptr) {
    nested->bufferLen = 0;
    nested->binding.buffer = nullptr;
    nested->binding.structID = 0;
    nested->binding.structInfo = nullptr;
  }
  nested->Rebound();
}
