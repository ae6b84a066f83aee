/*
 * Keeps the field and structure tables in plain arrays and answers lookups by number from them.
 * Registration and list overrides go through the workers SetFieldInfo, SetStruct and
 * SetStructField, which check the input, build new storage and then swap it in. Fields must be
 * registered before a list names them, and a structure before it gets its list, because
 * SetStructField refuses unknown numbers. A list pointer may move from one table array to another,
 * but the list is released once, through the chain it was linked into. The public lookups ask a
 * CQdDict2's mapper first, the Plain ones read the tables.
 */
#include "dict/QdDict.h"

#include <cstring>
#include <new>

#include "dict/DictChanges.h"
#include "dict/FieldList.h"
#include "dict/QdDict2.h"

namespace {

// Sums are formed in 32 bits before they are compared with this: 65,535 + 1 is then seen as 65,536
// and refused, where a 16-bit sum would wrap to 0.
const uint32_t kMaxCount = 0xFFFF;  // counts are 16-bit

// Both ends of each range belong to it: 5299 is inside, 5300 is not. OverrideRequestStructField
// drops these numbers from the old list unless keepAll is set.
bool InReservedRange(uint16_t f) {
  return (f >= 5250 && f <= 5299) || (f >= 5450 && f <= 5499) || (f >= 5950 && f <= 5999);
}

}  // namespace

CQdDict::CQdDict()
    : m_pFieldInfo(nullptr),
      m_wFieldNum(0),
      m_pStructInfo(nullptr),
      m_wStructNum(0),
      m_pFieldLists(nullptr),
      m_dwChangeCount(vz::NextDictChange()) {}

void CQdDict::NoteChange() {
  m_dwChangeCount = vz::NextDictChange();
}

namespace vz {

// Initialised at compile time, so a dictionary built during static initialisation already finds a
// valid count.
std::atomic<uint32_t> g_DictChanges{0};

// fetch_add gives the value before the addition, hence the + 1: the first stamp is 1. Relaxed
// order is enough because the stamps only have to differ; they do not order other memory between
// threads.
uint32_t NextDictChange() {
  return g_DictChanges.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace vz

CQdDict::~CQdDict() {
  Cleanup();
}

namespace {

// Tables shorter than this are walked: the index takes 128 KiB.
constexpr uint32_t kIndexedFields = 64;
// One slot for each 16-bit number, so a field number indexes the array without a range check.
constexpr size_t kFieldNumbers = 65536;

// Enters records[from, to) of the table into the index, where their numbers are not there yet
// (an earlier record of the same number stays the one found).
void IndexFields(uint16_t* first, const tagFIELDINFO* table, uint32_t from, uint32_t to) {
  for (uint32_t i = from; i < to; ++i) {
    // A slot holds position + 1, so 0 can mean absent. Records numbered 7, 9, 7 give slot 7 the
    // value 1 and slot 9 the value 2; the third record finds slot 7 taken and leaves it. The
    // largest value is 65,535, since a table holds no more records than that, so the cast loses
    // nothing.
    uint16_t& slot = first[static_cast<uint16_t>(table[i].wFieldID)];
    if (slot == 0) slot = static_cast<uint16_t>(i + 1);
  }
}

}  // namespace

// ---- workers ---------------------------------------------------------------------------------

int32_t CQdDict::FindFieldInfo(uint16_t fieldID) const {
  // An empty slot, 0, becomes -1 here, the same answer as a failed walk.
  if (m_pFieldFirst) return int32_t(m_pFieldFirst[fieldID]) - 1;
  for (uint32_t i = 0; i < m_wFieldNum; ++i)
    if (m_pFieldInfo[i].wFieldID == fieldID) return static_cast<int32_t>(i);
  return -1;
}

int32_t CQdDict::FindStructInfo(uint16_t structID) const {
  for (uint32_t i = 0; i < m_wStructNum; ++i)
    if (m_pStructInfo[i].wStructID == structID) return static_cast<int32_t>(i);
  return -1;
}

// The workers release the table or list they replace only after the new one is filled: the
// caller's input may be what a lookup returned, which lies in the storage being replaced. A
// replacing call whose allocation fails still leaves the table (or list) empty.
int CQdDict::SetFieldInfo(const tagFIELDINFO* records, uint16_t count, int replace) {
  NoteChange();
  if (records == nullptr || count == 0) return 0;
  if (!replace) {
    if (uint32_t(m_wFieldNum) + count > kMaxCount) return 0;
    // Looks only for numbers already in the table. Two equal numbers within records are both
    // appended, and lookups then find the first.
    for (uint32_t i = 0; i < count; ++i)
      if (FindFieldInfo(records[i].wFieldID) >= 0) return 0;
  }
  const uint32_t kept = replace ? 0 : m_wFieldNum;
  const uint32_t total = kept + count;
  tagFIELDINFO* table = new (std::nothrow) tagFIELDINFO[total];
  if (table == nullptr) {
    if (replace) {
      delete[] m_pFieldInfo;
      m_pFieldInfo = nullptr;
      m_wFieldNum = 0;
      // The index has to go with its table, or FindFieldInfo would return positions in an array
      // that no longer exists.
      delete[] m_pFieldFirst;
      m_pFieldFirst = nullptr;
    }
    return 0;
  }
  // The test keeps a null m_pFieldInfo, as an empty table has, away from memcpy.
  if (kept) std::memcpy(table, m_pFieldInfo, sizeof(tagFIELDINFO) * kept);
  std::memcpy(table + kept, records, sizeof(tagFIELDINFO) * count);
  delete[] m_pFieldInfo;
  m_pFieldInfo = table;
  m_wFieldNum = static_cast<uint16_t>(total);
  // The index follows the table: the records kept stand where they stood. Without room for it
  // the lookups walk the table, as for a short one.
  if (replace || total < kIndexedFields) {
    delete[] m_pFieldFirst;
    m_pFieldFirst = nullptr;
  }
  if (total >= kIndexedFields) {
    // An existing index needs only the appended records. A new one needs them all: 60 records plus
    // 10 pass the limit, so all 70 are entered; 5 more then enter only positions 70 to 74. The
    // index is also built from 0 when CompressDict dropped it earlier.
    uint32_t from = kept;
    if (m_pFieldFirst == nullptr) {
      m_pFieldFirst = new (std::nothrow) uint16_t[kFieldNumbers]();
      from = 0;
    }
    if (m_pFieldFirst) IndexFields(m_pFieldFirst, m_pFieldInfo, from, total);
  }
  return 1;
}

int CQdDict::SetStruct(const uint16_t* numbers, uint16_t count, int replace) {
  NoteChange();
  if (numbers == nullptr || count == 0) return 0;
  if (!replace) {
    if (uint32_t(m_wStructNum) + count > kMaxCount) return 0;
    for (uint32_t i = 0; i < count; ++i)
      if (FindStructInfo(numbers[i]) >= 0) return 0;
  }
  const uint32_t kept = replace ? 0 : m_wStructNum;
  const uint32_t total = kept + count;
  tagQDSTRUCT_INFO* table = new (std::nothrow) tagQDSTRUCT_INFO[total];
  if (table != nullptr) {
    // Copies the list pointers, not the lists. Deleting the old array later releases no list, so
    // ownership passes to the new array.
    for (uint32_t i = 0; i < kept; ++i) table[i] = m_pStructInfo[i];
    for (uint32_t i = 0; i < count; ++i) table[kept + i].wStructID = numbers[i];
  }
  // Must run while the old array still exists, since it holds the only pointers by which each list
  // is released. An append skips this because its lists live on in the new table.
  if (replace)
    for (uint32_t i = 0; i < m_wStructNum; ++i)
      vz::DeleteFieldList(m_pFieldLists, m_pStructInfo[i].pwFieldID);
  if (table == nullptr) {
    if (replace) {
      delete[] m_pStructInfo;
      m_pStructInfo = nullptr;
      m_wStructNum = 0;
    }
    return 0;
  }
  delete[] m_pStructInfo;
  m_pStructInfo = table;
  m_wStructNum = static_cast<uint16_t>(total);
  return 1;
}

int CQdDict::SetStructField(uint16_t structID, const uint16_t* fields, uint16_t count,
                            int replace) {
  NoteChange();
  if (structID <= 2 || fields == nullptr || count == 0) return 0;
  // Every number is checked before anything is touched, so a refusal leaves the old list in place.
  for (uint32_t i = 0; i < count; ++i)
    if (FindFieldInfo(fields[i]) < 0) return 0;
  const int32_t at = FindStructInfo(structID);
  if (at < 0) return 0;
  tagQDSTRUCT_INFO& s = m_pStructInfo[at];
  if ((s.pwFieldID != nullptr || s.wFieldNum != 0) && !replace) return 0;
  uint16_t* list = vz::NewFieldList(m_pFieldLists, count);
  // The copy comes before the release below because fields may point into the very list being
  // replaced.
  if (list != nullptr) std::memcpy(list, fields, sizeof(uint16_t) * count);
  vz::DeleteFieldList(m_pFieldLists, s.pwFieldID);
  s.pwFieldID = nullptr;
  s.wFieldNum = 0;
  if (list == nullptr) return 0;
  s.pwFieldID = list;
  s.wFieldNum = count;
  return 1;
}

void CQdDict::Cleanup() {
  NoteChange();
  delete[] m_pFieldFirst;
  m_pFieldFirst = nullptr;
  // The lists go before the array that points to them; each release also unlinks from
  // m_pFieldLists.
  for (uint32_t i = 0; i < m_wStructNum; ++i)
    vz::DeleteFieldList(m_pFieldLists, m_pStructInfo[i].pwFieldID);
  delete[] m_pStructInfo;
  m_pStructInfo = nullptr;
  m_wStructNum = 0;
  delete[] m_pFieldInfo;
  m_pFieldInfo = nullptr;
  m_wFieldNum = 0;
}

// ---- registration ----------------------------------------------------------------------------

int CQdDict::RegisterFieldInfo(const tagFIELDINFO* records, uint16_t count) {
  return SetFieldInfo(records, count, 1);
}
int CQdDict::RegisterFieldInfoNonStd(const tagFIELDINFO* records, uint16_t count) {
  return SetFieldInfo(records, count, 0);
}
int CQdDict::RegisterCacheFields(const tagFIELDINFO* records, uint16_t count) {
  return SetFieldInfo(records, count, 0);
}
int CQdDict::RegisterStruct(const uint16_t* numbers, uint16_t count) {
  return SetStruct(numbers, count, 1);
}
int CQdDict::RegisterStructNonStd(const uint16_t* numbers, uint16_t count) {
  return SetStruct(numbers, count, 0);
}
int CQdDict::RegisterStructField(uint16_t structID, const uint16_t* fields, uint16_t count) {
  return SetStructField(structID, fields, count, 0);
}
int CQdDict::RegisterStructFieldNonStd(uint16_t structID, const uint16_t* fields, uint16_t count) {
  return SetStructField(structID, fields, count, 0);
}

int CQdDict::OverrideFieldInfo(const tagFIELDINFO* records, uint16_t count) {
  NoteChange();
  if (records == nullptr || count == 0) return 0;
  // A first pass over all numbers makes the call all or nothing. The second can then use
  // FindFieldInfo's result unchecked, and since each number stays where it was, the index remains
  // right. Of two given records with one number, the later stays.
  for (uint32_t i = 0; i < count; ++i)
    if (FindFieldInfo(records[i].wFieldID) < 0) return 0;
  for (uint32_t i = 0; i < count; ++i)
    m_pFieldInfo[FindFieldInfo(records[i].wFieldID)] = records[i];
  return 1;
}

int CQdDict::OverrideRequestStructField(uint16_t structID, const uint16_t* fields, uint16_t count,
                                        int keepAll) {
  if (structID <= 2 || (structID & 1) != 0 || fields == nullptr || count == 0) return 0;
  const int32_t at = FindStructInfo(structID);
  if (at < 0) return 0;
  const tagQDSTRUCT_INFO& s = m_pStructInfo[at];
  // Counts first to size the list exactly. With 10 numbers, 2 of them in the reserved ranges, and
  // 3 given, the new list has 8 + 3 = 11, or 13 with keepAll.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < s.wFieldNum; ++i)
    if (keepAll || !InReservedRange(s.pwFieldID[i])) ++kept;
  const uint32_t total = kept + count;
  if (total > kMaxCount) return 0;
  uint16_t* list = new (std::nothrow) uint16_t[total];
  if (list == nullptr) return 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < s.wFieldNum; ++i)
    if (keepAll || !InReservedRange(s.pwFieldID[i])) list[n++] = s.pwFieldID[i];
  std::memcpy(list + n, fields, sizeof(uint16_t) * count);
  // Works from a temporary list, so the structure keeps its old one if the worker refuses a
  // number. The worker makes its own copy, hence the delete that follows.
  const int ok = SetStructField(structID, list, static_cast<uint16_t>(total), 1);
  delete[] list;
  return ok;
}

int CQdDict::OverrideAnswerStructField(uint16_t structID, const uint16_t* fields, uint16_t count) {
  if (structID <= 2 || (structID & 1) == 0) return 0;
  return SetStructField(structID, fields, count, 1);
}

int CQdDict::CompressDict() {
  NoteChange();
  // Drops the index before its lookups below see the table move.
  delete[] m_pFieldFirst;
  m_pFieldFirst = nullptr;
  bool* fieldKept = new (std::nothrow) bool[m_wFieldNum + 1u]();
  bool* structKept = new (std::nothrow) bool[m_wStructNum + 1u]();
  if (fieldKept == nullptr || structKept == nullptr) {
    delete[] fieldKept;
    delete[] structKept;
    return 0;
  }
  // Flags every record with a listed number, duplicates included, so the first one still wins
  // afterwards.
  auto flagFields = [&](const tagQDSTRUCT_INFO& s) {
    for (uint32_t k = 0; k < s.wFieldNum; ++k)
      for (uint32_t f = 0; f < m_wFieldNum; ++f)
        if (m_pFieldInfo[f].wFieldID == s.pwFieldID[k]) fieldKept[f] = true;
  };
  // Pairs are found from the answer side. With structures 4, 5, 6 and 9, 5 finds 4 and both are
  // kept; 6 is even and no answer claims it, and 9 finds no 8, so both are dropped.
  for (uint32_t i = 0; i < m_wStructNum; ++i) {
    const uint16_t a = m_pStructInfo[i].wStructID;
    if ((a & 1) == 0) continue;
    const int32_t req = FindStructInfo(static_cast<uint16_t>(a - 1));
    if (req < 0) continue;
    structKept[i] = structKept[req] = true;
    flagFields(m_pStructInfo[req]);
    flagFields(m_pStructInfo[i]);
  }

  uint32_t keptStructs = 0;
  for (uint32_t i = 0; i < m_wStructNum; ++i) {
    if (structKept[i]) {
      // Moves the record down in place; the write position never passes the read position. Stale
      // copies beyond the new count still hold list pointers, but the lowered count keeps Cleanup
      // from releasing those lists twice.
      m_pStructInfo[keptStructs++] = m_pStructInfo[i];
    } else {
      vz::DeleteFieldList(m_pFieldLists, m_pStructInfo[i].pwFieldID);
    }
  }
  m_wStructNum = static_cast<uint16_t>(keptStructs);
  if (keptStructs == 0) {
    delete[] m_pStructInfo;
    m_pStructInfo = nullptr;
  }

  uint32_t keptFields = 0;
  // Relies on the flags set above, because the lists of dropped structures are already gone.
  for (uint32_t i = 0; i < m_wFieldNum; ++i)
    if (fieldKept[i]) m_pFieldInfo[keptFields++] = m_pFieldInfo[i];
  m_wFieldNum = static_cast<uint16_t>(keptFields);
  if (keptFields == 0) {
    delete[] m_pFieldInfo;
    m_pFieldInfo = nullptr;
  }
  delete[] fieldKept;
  delete[] structKept;
  return 1;
}

// ---- lookups ---------------------------------------------------------------------------------

uint16_t CQdDict::GetStructNum() const {
  return m_wStructNum;
}

uint16_t CQdDict::GetStructID(uint16_t index) const {
  return index < m_wStructNum ? m_pStructInfo[index].wStructID : 0;
}

uint16_t CQdDict::PlainFieldNum(uint16_t structID) const {
  const tagQDSTRUCT_INFO* s = PlainStructInfo(structID);
  return s ? s->wFieldNum : 0;
}

uint16_t CQdDict::PlainFieldID(uint16_t structID, uint16_t column) const {
  const tagQDSTRUCT_INFO* s = PlainStructInfo(structID);
  if (s == nullptr || column >= s->wFieldNum || s->pwFieldID == nullptr) return 0;
  return s->pwFieldID[column];
}

// Returns a pointer into the table itself, so writing through it changes the registered record.
tagFIELDINFO* CQdDict::PlainFieldInfo(uint16_t fieldID) const {
  const int32_t at = FindFieldInfo(fieldID);
  return at < 0 ? nullptr : m_pFieldInfo + at;
}

tagQDSTRUCT_INFO* CQdDict::PlainStructInfo(uint16_t structID) const {
  const int32_t at = FindStructInfo(structID);
  return at < 0 ? nullptr : m_pStructInfo + at;
}

// The mapped lookups. Every dictionary object is a CQdDict2 whose mapper answers first; the
// cast fails only for a class derived from CQdDict alone, or while a CQdDict2 is being torn
// down, and then the tables answer.
uint16_t CQdDict::GetFieldNum(uint16_t structID) const {
  // The cast works at run time because the virtual destructor makes CQdDict polymorphic.
  if (const CQdDict2* d = dynamic_cast<const CQdDict2*>(this))
    return d->GetMappedFieldNum(structID);
  return PlainFieldNum(structID);
}

uint16_t CQdDict::GetFieldID(uint16_t structID, uint16_t column) const {
  if (const CQdDict2* d = dynamic_cast<const CQdDict2*>(this))
    return d->GetMappedFieldID(structID, column);
  return PlainFieldID(structID, column);
}

tagFIELDINFO* CQdDict::GetFieldInfo(uint16_t fieldID) const {
  if (const CQdDict2* d = dynamic_cast<const CQdDict2*>(this))
    return d->GetMappedFieldInfo(fieldID);
  return PlainFieldInfo(fieldID);
}

tagQDSTRUCT_INFO* CQdDict::GetStructInfo(uint16_t structID) const {
  if (const CQdDict2* d = dynamic_cast<const CQdDict2*>(this))
    return d->GetMappedStructInfo(structID);
  return PlainStructInfo(structID);
}
