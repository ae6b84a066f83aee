// The field mapper that every CQdDict2 owns: another view of the dictionary's data for display.
// It holds changed copies of dictionary field records (same number, another description or
// visibility), aliases (a copy under a new number that stands for a dictionary field), and per
// structure a display order: the displayed field numbers and, for each displayed column, the
// dictionary column where its value lies. Values in a message line always stay in dictionary
// column order. Internal: not exported.
//
// The one internal class outside namespace vz: the public dict/QdDict2.h declares it by this
// global name (CQdDict2 holds a CFieldsMapper*), and the Windows DLL exports its type
// information as _ZTI13CFieldsMapper, so moving it would change what clients and the DLL's
// export table see.
//
// Arrays grow geometrically and keep their entries in the order added; of two entries with one
// number the first wins. A mapping of kIndexedEntries entries or more (of one kind) is indexed
// by number, so that a lookup costs the same whatever the mapping's size; a shorter one, or one
// whose index could not be had, is walked from the start. Every mapped lookup first tests
// `enabled`. Reset and the Append calls (and so
// both loads) move the owner's change count (CQdDict::GetChangeCount); code that writes
// `enabled` itself must not do so under a bound message.
#pragma once

#include <cstdint>

#include "dict/QdDict.h"

class CQdDict2;

class CFieldsMapper {
 public:
  // Stores the owner; disabled and empty.
  explicit CFieldsMapper(CQdDict2* owner);
  // Releases nothing: the owner calls Reset first.
  virtual ~CFieldsMapper();

  CFieldsMapper(const CFieldsMapper&) = delete;
  CFieldsMapper& operator=(const CFieldsMapper&) = delete;

  // Releases every record, list and column array; both counts 0. `enabled` stays.
  void Reset();

  // Replaces the mapping by the one a field-mapper file describes, matched against the owner's own
  // tables, and sets `enabled` to enable. Resets first; a null path then returns 1 (`enabled`
  // unchanged); a file that cannot be loaded returns 0 with the mapping empty and `enabled`
  // unchanged. Entries that do not fit the dictionary are skipped silently, and so is an element
  // of another name than "Mapper" among a list's entries. When memory runs out the load returns
  // 0 with the mapping empty and `enabled` unchanged, rather than keep a partial mapping.
  int LoadFromXML(const char* path, int enable);

  // 1 and the displayed count when enabled and the structure is mapped; else 0.
  int MappedFieldNum(uint16_t structID, uint16_t& count) const;
  // 1 when enabled and the structure is mapped, with the displayed field number at that column
  // (0 when the column is not below the displayed count); else 0.
  int MappedFieldID(uint16_t structID, uint16_t column, uint16_t& fieldID) const;
  // The first mapped record with that number; null when none or disabled.
  tagFIELDINFO* FindMappedField(uint16_t fieldID) const;
  // The first mapped structure with that number; null when none or disabled.
  tagQDSTRUCT_INFO* FindMappedStruct(uint16_t structID) const;
  // 1 and column replaced by its dictionary column when enabled, the structure is mapped and the
  // column is below its displayed count; else 0 and column untouched.
  int MapFieldIndex(uint16_t structID, uint16_t& column) const;

  // Adds a copy of the record at the end. 0, nothing added, for a null record, a full array
  // (65,535 records) or memory that cannot be had; 1 otherwise.
  int AppendField(const tagFIELDINFO* record);
  // Adds a mapped structure at the end with its own copies of the count displayed field numbers
  // and their count dictionary columns. A structure may show 0 fields; the arrays may then be
  // null. 0, nothing added, for a null array with a nonzero count, a full array (65,535
  // structures) or memory that cannot be had; 1 otherwise.
  int AppendStruct(uint16_t structID, const uint16_t* fieldIDs, const uint16_t* columns,
                   uint16_t count);

  // Writes the mapper block: F (2), F records of 35 bytes, N (2), then per structure n (2), its
  // number (2), n field numbers, n dictionary columns; little-endian. Written whether or not the
  // mapping is enabled; `enabled` is not part of the block. 1 with used = the block's length, or
  // 0 with used = 0 (null buffer, size below 2, a part that does not fit).
  int ExportMapper(void* buffer, uint32_t size, uint32_t& used) const;
  // Reads a mapper block, never beyond size. A null buffer or size 0 returns 0 and leaves the
  // mapping alone; otherwise the mapping is reset first. On success: 1, used = the bytes read, and
  // the mapping enabled. On failure: 0, used 0, `enabled` unchanged, and the mapping holds what was
  // read; a structure entry whose numbers or columns do not fit is left with number 0, count 0 and
  // no arrays, so no record ever promises a list it does not have.
  int ImportMapper(const void* buffer, uint32_t size, uint32_t& used);

  CQdDict2* dict;           // the owner; read through its ...NoMapping accessors, never changed
  int32_t enabled;          // nonzero: the mapped accessors consult the mapping
  tagFIELDINFO* fieldInfo;  // mapped records in the order added
  uint16_t fieldNum;
  tagQDSTRUCT_INFO* structInfo;  // mapped structures; each owns its displayed field numbers
  uint16_t** fieldIndex;         // per mapped structure: dictionary column of each displayed column
  uint16_t structNum;

 private:
  int32_t FindStruct(uint16_t structID) const;
  int32_t FindField(uint16_t fieldID) const;
  // Makes room for one more field record or structure; false when memory is short.
  bool RoomForField();
  bool RoomForStruct();
  // Rebuilds both indexes from the arrays as they are (each only where its array is long enough);
  // the block import, which fills the arrays itself, calls it whatever it returns.
  void Reindex();
  // The block import's steps, which may stop at any entry.
  int ReadMapperBlock(const void* buffer, uint32_t size, uint32_t& used);
  // Moves the owner's change count: every change of the mapping is a change of what the
  // owner's mapped lookups answer.
  void NoteChange();

  // The first of the structures' displayed field lists, chained so that leak checkers find them
  // (the records hold them unaligned; dict/FieldList.h).
  void* fieldLists = nullptr;
  // Room of fieldInfo and of structInfo / fieldIndex, in entries.
  uint32_t fieldRoom = 0;
  uint32_t structRoom = 0;
  // For each number, its first position in fieldInfo / structInfo plus 1 (0: none); null while
  // the array is short or the index could not be had.
  uint16_t* fieldFirst = nullptr;
  uint16_t* structFirst = nullptr;
};
