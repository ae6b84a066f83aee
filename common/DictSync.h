// The checks of CQdCommon against its dictionary's changes, inline for the item reads and writes
// that begin with them: while no dictionary of the process changes, one load and one compare.
#pragma once

#include "common/QdCommon.h"
#include "dict/DictChanges.h"

inline bool CQdCommon::NoDictChanged() const {
  return vz::DictChangesNow() == m_dwSeenChanges;
}

inline void CQdCommon::SyncWithDict() {
  if (!NoDictChanged()) CheckDict();
}

inline bool CQdCommon::HintedColumn(uint16_t fieldID, uint16_t* column) {
  // After a change FindColumnOfField looks at the dictionary first.
  if (!NoDictChanged()) return false;
  const tagQDSTRUCT_INFO* info = binding.structInfo;
  if (m_nFieldsDistinct != 1 || m_bPlainSearch || !info || !info->pwFieldID) return false;
  const uint32_t n = info->wFieldNum;
  const uint32_t k = m_wFieldHint + 1u >= n ? 0 : m_wFieldHint + 1u;
  if (n < 2 || info->pwFieldID[k] != fieldID) return false;
  m_wFieldHint = static_cast<uint16_t>(k);
  *column = static_cast<uint16_t>(k);
  return true;
}
