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
      m_pStructDict(nullptr) {}

CQdCommon::~CQdCommon() {}

long CQdCommon::CreateStruct(uint16_t structID, char* buffer, uint32_t length) {
  if (!m_pDict || !buffer || length == 0) return -1;
  m_dwTextLen = 0;
  m_bLineOpened = 0;
  m_dwLastFatalError = 0;
  m_dwLastCommonError = 0;
  m_dwLinePos = 0;
  // A record found before is kept only for the same number from the same dictionary: a record
  // of another dictionary may be gone with it.
  const bool lookUp = structID != m_stBinding.structID || structID == 0 || m_pStructDict != m_pDict;
  if (lookUp) {
    bool known = false;
    const uint32_t count = m_pDict->GetStructNum();
    for (uint32_t i = 0; i < count && !known; ++i) {
      known = m_pDict->GetStructID(static_cast<uint16_t>(i)) == structID;
    }
    if (!known) {
      m_dwBufferLen = 0;
      m_stBinding.buffer = nullptr;
      m_stBinding.structID = 0;
      m_stBinding.structInfo = nullptr;
      m_pStructDict = nullptr;
      Rebound();
      return -1;
    }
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
    m_pStructDict = m_pDict;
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
  m_pStructDict = nullptr;
  Rebound();
  return 0;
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
  m_pDict = dictionary;
}
void CQdCommon::SetCache(CQdCache* sessionCache) {
  m_pCache = sessionCache;
}
CQdDict* CQdCommon::GetDict() {
  return m_pDict;
}
uint16_t CQdCommon::GetStructID() {
  return m_stBinding.structID;
}
tagQDSTRUCT_INFO* CQdCommon::GetStructInfo() {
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
  return m_stBinding.structInfo ? m_stBinding.structInfo->wFieldNum : 0;
}

uint16_t CQdCommon::GetFieldID(uint16_t column) {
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
    m_stBinding.buffer[m_dwTextLen] = '\0';
    TextEndsAt(m_dwTextLen);
    ForgetCursor();
  }
  return 0;
}

bool CQdCommon::FieldsDistinct() {
  if (m_nFieldsDistinct < 0) {
    const tagQDSTRUCT_INFO* info = m_stBinding.structInfo;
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
    m_nFieldsDistinct = distinct ? 1 : 0;
  }
  return m_nFieldsDistinct == 1;
}

int CQdCommon::FindColumnOfField(uint16_t fieldID, uint16_t* column) {
  const tagQDSTRUCT_INFO* info = m_stBinding.structInfo;
  if (!info) return 0;
  const uint16_t* ids = info->pwFieldID;
  const uint16_t n = info->wFieldNum;
  if (!ids) return 0;
  if (!m_bPlainSearch && n > 1 &&
      (m_nFieldsDistinct == 1 || (m_nFieldsDistinct < 0 && FieldsDistinct()))) {
    // Each number stands once, so the place found is its first: look after the last one found
    // first, which a reader or writer going through the fields in order finds at once.
    uint32_t k = m_wFieldHint;
    for (uint32_t i = 0; i < n; ++i) {
      if (++k >= n) k = 0;
      if (ids[k] == fieldID) {
        m_wFieldHint = static_cast<uint16_t>(k);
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
  const char* text = m_stBinding.buffer;
  uint32_t p = from;
  while (p < m_dwBufferLen && text[p] != '\0') ++p;
  return p;
}

int CQdCommon::FindFieldByIndex(uint16_t column, uint32_t* start, uint32_t* end,
                                uint32_t lineOffset, int mapping) {
  if (!start || !end) return 0;
  if (mapping && m_pDict) {
    // Every dictionary object is a CQdDict2: CQdDict's constructor is protected.
    if (!static_cast<CQdDict2*>(m_pDict)->MappingFieldIndex(m_stBinding.structID, column)) return 0;
  }
  const char* text = m_stBinding.buffer;
  const uint32_t line = lineOffset == kCurrentLine ? m_dwLinePos : lineOffset;
  const uint32_t limit = m_dwSearchLimit;
  if (!text || line > limit) return 0;
  // Skip column items; the count stops at the line's end (a carriage return) and at the end of
  // the text, the zero byte or the search limit, whichever comes first. A later column of the
  // line that the cursor stands in is counted from the cursor's item on: the same count.
  uint32_t p = 0;
  const ReadCursor& c = m_stReadCursor;
  if (c.valid && c.line == line && column >= c.column && !m_bPlainSearch) {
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
  m_stReadCursor = {line, column, p, q, true};
  return 1;
}
