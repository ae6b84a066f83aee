// CQdCommon: binding to a dictionary and a buffer, the getters, and the search of an item.
#include "common/QdCommon.h"

#include <algorithm>

#include "codec/Scratch.h"
#include "common/ItemScan.h"
#include "common/MessageErrors.h"
#include "dict/QdDict.h"
#include "dict/QdDict2.h"

using vz::ItemEnd;
using vz::kItemNotFound;
using vz::Scratch;
using vz::SkipItems;

CQdCommon::CQdCommon(CQdDict* dictionary, CQdCache* sessionCache, int value)
    : dict(dictionary),
      cache(sessionCache),
      userValue(value),
      binding(),
      linePos(0),
      bufferLen(0),
      textLen(0),
      lineOpened(0),
      lastFatalError(0),
      lastCommonError(0),
      structDict(nullptr) {}

CQdCommon::~CQdCommon() {}

long CQdCommon::CreateStruct(uint16_t structID, char* buffer, uint32_t length) {
  if (!dict || !buffer || length == 0) return -1;
  textLen = 0;
  lineOpened = 0;
  lastFatalError = 0;
  lastCommonError = 0;
  linePos = 0;
  // A record found before is kept only for the same number from the same dictionary: a record
  // of another dictionary may be gone with it.
  const bool lookUp = structID != binding.structID || structID == 0 || structDict != dict;
  if (lookUp) {
    bool known = false;
    const uint32_t count = dict->GetStructNum();
    for (uint32_t i = 0; i < count && !known; ++i) {
      known = dict->GetStructID(static_cast<uint16_t>(i)) == structID;
    }
    if (!known) {
      bufferLen = 0;
      binding.buffer = nullptr;
      binding.structID = 0;
      binding.structInfo = nullptr;
      structDict = nullptr;
      Rebound();
      return -1;
    }
  }
  bufferLen = length;
  binding.buffer = buffer;
  // The record kept for the same number keeps what is known of its field list.
  const int8_t distinct = fieldsDistinct;
  const uint16_t hint = fieldHint;
  Rebound();
  if (lookUp) {
    binding.structID = structID;
    binding.structInfo = dict->GetStructInfo(structID);
    structDict = dict;
  } else {
    fieldsDistinct = distinct;
    fieldHint = hint;
  }
  return 0;
}

long CQdCommon::CreateNoDict(char* buffer, uint32_t length) {
  if (!buffer || length == 0) return -1;
  bufferLen = length;
  textLen = 0;
  lineOpened = 0;
  lastFatalError = 0;
  lastCommonError = 0;
  linePos = 0;
  binding.buffer = buffer;
  binding.structID = 0;
  binding.structInfo = nullptr;
  structDict = nullptr;
  Rebound();
  return 0;
}

void CQdCommon::InitBuffer() {
  ForgetCursor();
  if (bufferLen > 0 && binding.buffer) {
    binding.buffer[0] = '\0';
    TextEndsAt(0);
  }
  textLen = 0;
  lineOpened = 0;
  lastFatalError = 0;
  lastCommonError = 0;
  linePos = 0;
}

void CQdCommon::SetDict(CQdDict* dictionary) {
  ForgetCursor();
  dict = dictionary;
}
void CQdCommon::SetCache(CQdCache* sessionCache) {
  cache = sessionCache;
}
CQdDict* CQdCommon::GetDict() {
  return dict;
}
uint16_t CQdCommon::GetStructID() {
  return binding.structID;
}
tagQDSTRUCT_INFO* CQdCommon::GetStructInfo() {
  return binding.structInfo;
}
char* CQdCommon::GetBufferAddress() {
  return binding.buffer;
}
uint32_t CQdCommon::GetUsedBufferLen() {
  return textLen + 1;
}
uint32_t CQdCommon::GetMaxBufferLen() {
  return bufferLen;
}

long CQdCommon::GetFieldNum() {
  return binding.structInfo ? binding.structInfo->wFieldNum : 0;
}

uint16_t CQdCommon::GetFieldID(uint16_t column) {
  const tagQDSTRUCT_INFO* info = binding.structInfo;
  if (!info || !info->pwFieldID || column >= info->wFieldNum) return 0;
  return info->pwFieldID[column];
}

tagFIELDINFO* CQdCommon::GetFieldInfo(uint16_t fieldID) {
  return dict ? dict->GetFieldInfo(fieldID) : nullptr;
}

uint32_t CQdCommon::GetLastFatalError() {
  return lastFatalError;
}
uint32_t CQdCommon::GetLastCommonError() {
  return lastCommonError;
}

int CQdCommon::RecordFatal(uint32_t code) {
  lastFatalError = code;
  // Binding does not touch the buffer, so the refused write may be the first one: the
  // GetUsedBufferLen bytes still end in a zero byte.
  if (binding.buffer && textLen < bufferLen) {
    binding.buffer[textLen] = '\0';
    TextEndsAt(textLen);
    ForgetCursor();
  }
  return 0;
}

bool CQdCommon::FieldsDistinct() {
  if (fieldsDistinct < 0) {
    const tagQDSTRUCT_INFO* info = binding.structInfo;
    const uint16_t* ids = info->pwFieldID;
    const uint32_t n = info->wFieldNum;
    // Sorted in scratch of its own; a list too long for the inline room is left to the plain
    // search rather than take heap memory on a read.
    bool distinct = false;
    if (n * sizeof(uint16_t) <= Scratch::kInlineSize) {
      Scratch room;
      uint16_t* sorted = reinterpret_cast<uint16_t*>(room.Reserve(n * sizeof(uint16_t)));
      std::copy(ids, ids + n, sorted);
      std::sort(sorted, sorted + n);
      distinct = std::adjacent_find(sorted, sorted + n) == sorted + n;
    }
    fieldsDistinct = distinct ? 1 : 0;
  }
  return fieldsDistinct == 1;
}

int CQdCommon::FindColumnOfField(uint16_t fieldID, uint16_t* column) {
  const tagQDSTRUCT_INFO* info = binding.structInfo;
  if (!info) return 0;
  const uint16_t* ids = info->pwFieldID;
  const uint16_t n = info->wFieldNum;
  if (!ids) return 0;
  if (!plainSearch && n > 1 && (fieldsDistinct == 1 || (fieldsDistinct < 0 && FieldsDistinct()))) {
    // Each number stands once, so the place found is its first: look after the last one found
    // first, which a reader or writer going through the fields in order finds at once.
    uint32_t k = fieldHint;
    for (uint32_t i = 0; i < n; ++i) {
      if (++k >= n) k = 0;
      if (ids[k] == fieldID) {
        fieldHint = static_cast<uint16_t>(k);
        *column = static_cast<uint16_t>(k);
        return 1;
      }
    }
    return 0;
  }
  for (uint16_t i = 0; i < n; ++i) {
    if (ids[i] == fieldID) {
      *column = i;
      return 1;
    }
  }
  return 0;
}

uint32_t CQdCommon::TextEnd(uint32_t from) const {
  const char* text = binding.buffer;
  uint32_t p = from;
  while (p < bufferLen && text[p] != '\0') ++p;
  return p;
}

int CQdCommon::FindFieldByIndex(uint16_t column, uint32_t* start, uint32_t* end,
                                uint32_t lineOffset, int mapping) {
  if (!start || !end) return 0;
  if (mapping && dict) {
    // Every dictionary object is a CQdDict2: CQdDict's constructor is protected.
    if (!static_cast<CQdDict2*>(dict)->MappingFieldIndex(binding.structID, column)) return 0;
  }
  const char* text = binding.buffer;
  const uint32_t line = lineOffset == kCurrentLine ? linePos : lineOffset;
  const uint32_t limit = searchLimit;
  if (!text || line > limit) return 0;
  // Skip column items; the count stops at the line's end (a carriage return) and at the end of
  // the text, the zero byte or the search limit, whichever comes first. A later column of the
  // line that the cursor stands in is counted from the cursor's item on: the same count.
  uint32_t p = 0;
  const ReadCursor& c = readCursor;
  if (c.valid && c.line == line && column >= c.column && !plainSearch) {
    if (column == c.column) {
      *start = c.start;
      *end = c.end;
      return 1;
    }
    if (c.end >= limit || text[c.end] != '|') return 0;
    p = SkipItems(text, c.end + 1, limit, column - c.column - 1u);
  } else {
    p = SkipItems(text, line, limit, column);
  }
  if (p == kItemNotFound) return 0;
  const uint32_t q = ItemEnd(text, p, limit);
  // A carriage return before the item's "|": the line has no item at this column.
  if (q < limit && text[q] == '\r') return 0;
  *start = p;
  *end = q;
  readCursor = {line, column, p, q, true};
  return 1;
}
