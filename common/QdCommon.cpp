// CQdCommon: binding to a dictionary and a buffer, finding the structure again after a change of
// the dictionary, and the getters. The search of an item is in QdCommonRead.cpp.
#include "common/QdCommon.h"

#include "common/DictSync.h"
#include "common/MessageErrors.h"
#include "dict/QdDict.h"
#include "dict/QdDict2.h"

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
      lastCommonError(0) {}

CQdCommon::~CQdCommon() {}

namespace {

// Whether the dictionary's table holds that structure number: the walk that binding makes,
// never through the mapping.
bool KnowsStruct(const CQdDict& dict, uint16_t structID) {
  const uint32_t count = dict.GetStructNum();
  for (uint32_t i = 0; i < count; ++i) {
    if (dict.GetStructID(static_cast<uint16_t>(i)) == structID) return true;
  }
  return false;
}

}  // namespace

long CQdCommon::CreateStruct(uint16_t structID, char* buffer, uint32_t length) {
  if (!dict || !buffer || length == 0) return -1;
  textLen = 0;
  lineOpened = 0;
  lastFatalError = 0;
  lastCommonError = 0;
  linePos = 0;
  // A record found before is kept only for the same number from the same dictionary, unchanged
  // since: a record of another dictionary, or of this one before it was filled again, may be
  // gone with the tables it lay in.
  const bool lookUp = structID != binding.structID || structID == 0 || SeenDictMoved();
  if (lookUp && !KnowsStruct(*dict, structID)) {
    BindWithoutStruct(nullptr, 0);
    return -1;
  }
  bufferLen = length;
  binding.buffer = buffer;
  if (lookUp) {
    Rebound();
    binding.structID = structID;
    binding.structInfo = dict->GetStructInfo(structID);
    SeeDict();
  } else {
    // The record kept for the same number, from the dictionary as it was seen, keeps what is
    // known of it; and the binding has just looked.
    Rebound(State::kPosition);
    state_.Looked(vz::DictChangesNow());
  }
  return 0;
}

long CQdCommon::CreateNoDict(char* buffer, uint32_t length) {
  if (!buffer || length == 0) return -1;
  textLen = 0;
  lineOpened = 0;
  lastFatalError = 0;
  lastCommonError = 0;
  linePos = 0;
  BindWithoutStruct(buffer, length);
  return 0;
}

void CQdCommon::BindWithoutStruct(char* buffer, uint32_t length) {
  bufferLen = length;
  binding.buffer = buffer;
  binding.structID = 0;
  binding.structInfo = nullptr;
  SeeDict();
  Rebound();
}

void CQdCommon::CheckDict() {
  if (SeenDictMoved()) {
    FindStructAgain();
  } else {
    state_.Looked(vz::DictChangesNow());
  }
}

void CQdCommon::SeeDict() {
  state_.seenDict = dict;
  state_.seenStamp = dict ? dict->GetChangeCount() : 0;
  state_.Looked(vz::DictChangesNow());
}

void CQdCommon::TEST_SearchPlainly() {
  state_.plain = true;
  state_.Forget(State::kStructure);
  state_.Looked(vz::DictChangesNow());
  state_.Bound(bufferLen);
}

void CQdCommon::FindStructAgain() {
  state_.Forget(State::kStructure);
  SeeDict();
  const uint16_t structID = binding.structID;
  if (structID != 0 && dict && KnowsStruct(*dict, structID)) {
    binding.structInfo = dict->GetStructInfo(structID);
  } else {
    binding.structID = 0;
    binding.structInfo = nullptr;
  }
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
  state_.Forget(State::kStructure);
  dict = dictionary;
  // A count that the process's count has passed: the next operation looks at the dictionary and
  // finds the structure in it (SyncWithDict).
  state_.seenChanges = vz::DictChangesNow() - 1;
}
void CQdCommon::SetCache(CQdCache* sessionCache) {
  cache = sessionCache;
}
CQdDict* CQdCommon::GetDict() {
  return dict;
}
uint16_t CQdCommon::GetStructID() {
  SyncWithDict();
  return binding.structID;
}
tagQDSTRUCT_INFO* CQdCommon::GetStructInfo() {
  SyncWithDict();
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
  SyncWithDict();
  return binding.structInfo ? binding.structInfo->wFieldNum : 0;
}

uint16_t CQdCommon::GetFieldID(uint16_t column) {
  SyncWithDict();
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
    TerminateText();
    ForgetCursor();
  }
  return 0;
}

uint32_t CQdCommon::TextEnd(uint32_t from) const {
  const char* text = binding.buffer;
  uint32_t p = from;
  while (p < bufferLen && text[p] != '\0') ++p;
  return p;
}
