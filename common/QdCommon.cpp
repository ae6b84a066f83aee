// CQdCommon: binding to a dictionary and a buffer, the getters, and the search of an item.
#include "common/QdCommon.h"

#include "common/ItemScan.h"
#include "common/MessageErrors.h"
#include "dict/QdDict.h"
#include "dict/QdDict2.h"

using vz::ItemEnd;
using vz::kItemNotFound;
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
      return -1;
    }
  }
  bufferLen = length;
  binding.buffer = buffer;
  if (lookUp) {
    binding.structID = structID;
    binding.structInfo = dict->GetStructInfo(structID);
    structDict = dict;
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
  return 0;
}

void CQdCommon::InitBuffer() {
  if (bufferLen > 0 && binding.buffer) binding.buffer[0] = '\0';
  textLen = 0;
  lineOpened = 0;
  lastFatalError = 0;
  lastCommonError = 0;
  linePos = 0;
}

void CQdCommon::SetDict(CQdDict* dictionary) {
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
  if (binding.buffer && textLen < bufferLen) binding.buffer[textLen] = '\0';
  return 0;
}

int CQdCommon::FindColumnOfField(uint16_t fieldID, uint16_t* column) {
  const tagQDSTRUCT_INFO* info = binding.structInfo;
  if (!info || !info->pwFieldID) return 0;
  for (uint16_t i = 0; i < info->wFieldNum; ++i) {
    if (info->pwFieldID[i] == fieldID) {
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
  uint32_t p = lineOffset == kCurrentLine ? linePos : lineOffset;
  if (!text || p > bufferLen) return 0;
  // Skip column items; the count stops at the line's end (a carriage return) and at the end of
  // the text, the zero byte or the bound length, whichever comes first.
  p = SkipItems(text, p, bufferLen, column);
  if (p == kItemNotFound) return 0;
  const uint32_t q = ItemEnd(text, p, bufferLen);
  // A carriage return before the item's "|": the line has no item at this column.
  if (q < bufferLen && text[q] == '\r') return 0;
  *start = p;
  *end = q;
  return 1;
}
