// CQdCommon: binding to a dictionary and a buffer, the getters, and the search of an item.
#include "common/QdCommon.h"

#include "common/DictSync.h"
#include "common/MessageErrors.h"
#include "dict/QdDict.h"
#include "dict/QdDict2.h"

CQdCommon::CQdCommon(CQdDict* dictionary, CQdCache* sessionCache, int value)
    : m_pDict(dictionary),
      m_pCache(sessionCache),
      m_nUserValue(value),
      m_stBinding(),
      m_dwLinePos(0),
      m_dwBufferLen(0),
      m_dwTextLen(0),
      m_bLineOpened(0),
      m_dwLastFatalError(0),
      m_dwLastCommonError(0),
      m_pSeenDict(nullptr) {}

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
  if (!m_pDict || !buffer || length == 0) return -1;
  m_dwTextLen = 0;
  m_bLineOpened = 0;
  m_dwLastFatalError = 0;
  m_dwLastCommonError = 0;
  m_dwLinePos = 0;
  // A record found before is kept only for the same number from the same dictionary, unchanged
  // since: a record of another dictionary, or of this one before it was filled again, may be
  // gone with the tables it lay in.
  const bool lookUp = structID != m_stBinding.structID || structID == 0 || m_pDict != m_pSeenDict ||
                      m_pDict->GetChangeCount() != m_dwSeenStamp;
  if (lookUp && !KnowsStruct(*m_pDict, structID)) {
    m_dwBufferLen = 0;
    m_stBinding.buffer = nullptr;
    m_stBinding.structID = 0;
    m_stBinding.structInfo = nullptr;
    SeeDict();
    Rebound();
    return -1;
  }
  m_dwBufferLen = length;
  m_stBinding.buffer = buffer;
  // The record kept for the same number keeps what is known of its field list.
  const int8_t distinct = m_nFieldsDistinct;
  const uint16_t hint = m_wFieldHint;
  Rebound();
  if (lookUp) {
    m_stBinding.structID = structID;
    m_stBinding.structInfo = m_pDict->GetStructInfo(structID);
    SeeDict();
  } else {
    m_nFieldsDistinct = distinct;
    m_wFieldHint = hint;
  }
  return 0;
}

long CQdCommon::CreateNoDict(char* buffer, uint32_t length) {
  if (!buffer || length == 0) return -1;
  m_dwBufferLen = length;
  m_dwTextLen = 0;
  m_bLineOpened = 0;
  m_dwLastFatalError = 0;
  m_dwLastCommonError = 0;
  m_dwLinePos = 0;
  m_stBinding.buffer = buffer;
  m_stBinding.structID = 0;
  m_stBinding.structInfo = nullptr;
  SeeDict();
  Rebound();
  return 0;
}

void CQdCommon::CheckDict() {
  if (m_pDict != m_pSeenDict || (m_pDict && m_pDict->GetChangeCount() != m_dwSeenStamp)) {
    FindStructAgain();
  } else {
    m_dwSeenChanges = vz::DictChangesNow();
  }
}

void CQdCommon::SeeDict() {
  m_pSeenDict = m_pDict;
  m_dwSeenStamp = m_pDict ? m_pDict->GetChangeCount() : 0;
  m_dwSeenChanges = vz::DictChangesNow();
}

void CQdCommon::FindStructAgain() {
  ForgetCursor();
  m_nMapsNothing = -1;
  m_nFieldsDistinct = -1;
  m_wFieldHint = 0;
  SeeDict();
  const uint16_t structID = m_stBinding.structID;
  if (structID != 0 && m_pDict && KnowsStruct(*m_pDict, structID)) {
    m_stBinding.structInfo = m_pDict->GetStructInfo(structID);
  } else {
    m_stBinding.structID = 0;
    m_stBinding.structInfo = nullptr;
  }
}

void CQdCommon::InitBuffer() {
  ForgetCursor();
  if (m_dwBufferLen > 0 && m_stBinding.buffer) {
    m_stBinding.buffer[0] = '\0';
    TextEndsAt(0);
  }
  m_dwTextLen = 0;
  m_bLineOpened = 0;
  m_dwLastFatalError = 0;
  m_dwLastCommonError = 0;
  m_dwLinePos = 0;
}

void CQdCommon::SetDict(CQdDict* dictionary) {
  ForgetCursor();
  m_nMapsNothing = -1;
  m_pDict = dictionary;
  // A count that the process's count has passed: the next operation looks at the dictionary and
  // finds the structure in it (SyncWithDict).
  m_dwSeenChanges = vz::DictChangesNow() - 1;
}
void CQdCommon::SetCache(CQdCache* sessionCache) {
  m_pCache = sessionCache;
}
CQdDict* CQdCommon::GetDict() {
  return m_pDict;
}
uint16_t CQdCommon::GetStructID() {
  SyncWithDict();
  return m_stBinding.structID;
}
tagQDSTRUCT_INFO* CQdCommon::GetStructInfo() {
  SyncWithDict();
  return m_stBinding.structInfo;
}
char* CQdCommon::GetBufferAddress() {
  return m_stBinding.buffer;
}
uint32_t CQdCommon::GetUsedBufferLen() {
  return m_dwTextLen + 1;
}
uint32_t CQdCommon::GetMaxBufferLen() {
  return m_dwBufferLen;
}

long CQdCommon::GetFieldNum() {
  SyncWithDict();
  return m_stBinding.structInfo ? m_stBinding.structInfo->wFieldNum : 0;
}

uint16_t CQdCommon::GetFieldID(uint16_t column) {
  SyncWithDict();
  const tagQDSTRUCT_INFO* info = m_stBinding.structInfo;
  if (!info || !info->pwFieldID || column >= info->wFieldNum) return 0;
  return info->pwFieldID[column];
}

tagFIELDINFO* CQdCommon::GetFieldInfo(uint16_t fieldID) {
  return m_pDict ? m_pDict->GetFieldInfo(fieldID) : nullptr;
}

uint32_t CQdCommon::GetLastFatalError() {
  return m_dwLastFatalError;
}
uint32_t CQdCommon::GetLastCommonError() {
  return m_dwLastCommonError;
}

int CQdCommon::RecordFatal(uint32_t code) {
  m_dwLastFatalError = code;
  // Binding does not touch the buffer, so the refused write may be the first one: the
  // GetUsedBufferLen bytes still end in a zero byte.
  if (m_stBinding.buffer && m_dwTextLen < m_dwBufferLen) {
    TerminateText();
    ForgetCursor();
  }
  return 0;
}

uint32_t CQdCommon::TextEnd(uint32_t from) const {
  const char* text = m_stBinding.buffer;
  uint32_t p = from;
  while (p < m_dwBufferLen && text[p] != '\0') ++p;
  return p;
}
