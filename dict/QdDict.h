/// \file
/// The field and structure registry: numbered fields, each described by a 35-byte record, and
/// numbered structures, each an ordered list of field numbers (the column order of a message
/// line). Request structures have even numbers of 4 or more, answer structures odd numbers of 3 or
/// more, and the answer to request r is structure r + 1.
///
/// Tables are plain arrays in registration order; of two entries with one number the first wins
/// (a field table of 64 records or more is looked up through an index of first places, short
/// tables and the structure table are walked from the start). Pointers that lookups return point
/// into the tables and stay valid until the next call that changes that table (registration,
/// override, CompressDict, import, reset, destruction); callers never free them. No operation
/// throws or produces a message.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../lib/Export.h"

// Both records are byte-packed, so their members may be unaligned: read them by value (copy a
// member before binding a reference or a pointer to it).
#pragma pack(push, 1)

/// One field's definition. Byte-packed, 35 bytes; written verbatim into the dictionary image and
/// the mapper block, so its layout is fixed. Assignment copies all 35 bytes.
struct VIVOZUZAR_API tagFIELDINFO {
  uint16_t wFieldID;      ///< field number: the key of every lookup
  uint8_t byType;         ///< type code from the dictionary file's type list; 0 when none
  uint8_t byAlign;        ///< alignment code from the file's alignment list; 0 when none
  uint16_t wWidth;        ///< width; stored, not interpreted
  char szDesc[21];        ///< GBK description, zero-terminated: at most 20 bytes of text
  uint8_t byVisible;      ///< nonzero: shown by a mapped structure that does not list it
  uint8_t byCache;        ///< nonzero: the message carries the value through the session cache
  uint8_t byReserved[6];  ///< 0 in every record the library builds; carried unchanged
};

/// One structure's definition. Never written verbatim (the image has its own form). A record that
/// a lookup returns lives in the dictionary's table, and the dictionary owns its list.
struct VIVOZUZAR_API tagQDSTRUCT_INFO {
  uint16_t wStructID;   ///< structure number
  uint16_t wFieldNum;   ///< number of field numbers in the list; 0 while it has none
  uint16_t* pwFieldID;  ///< field numbers in column order; null while it has no list

  tagQDSTRUCT_INFO() : wStructID(0), wFieldNum(0), pwFieldID(nullptr) {}
  /// Copies the three members; the list itself is not duplicated.
  tagQDSTRUCT_INFO& operator=(const tagQDSTRUCT_INFO&) = default;
  /// Copies the three members; the list itself is not duplicated.
  tagQDSTRUCT_INFO(const tagQDSTRUCT_INFO&) = default;
};

#pragma pack(pop)

static_assert(sizeof(tagFIELDINFO) == 35, "tagFIELDINFO crosses the library boundary");
static_assert(offsetof(tagFIELDINFO, szDesc) == 6 && offsetof(tagFIELDINFO, byVisible) == 27 &&
                  offsetof(tagFIELDINFO, byReserved) == 29,
              "tagFIELDINFO member offsets are part of the image format");
static_assert(sizeof(tagQDSTRUCT_INFO) == 4 + sizeof(uint16_t*), "tagQDSTRUCT_INFO is byte-packed");

/// The registry. Its constructor is protected: every dictionary object is a CQdDict2, which adds
/// the version, the build number and the field mapper that the four mapped lookups consult.
/// Dictionaries are not copied. A dictionary is built in this order: RegisterFieldInfo with all
/// fields, RegisterStruct with all structure numbers, RegisterStructField once per structure.
///
/// Every call that would take a table's count, or a structure's list, past 65,535 entries is
/// refused with 0 and changes nothing. Allocation failure is reported as 0, never thrown.
class VIVOZUZAR_API CQdDict {
 public:
  CQdDict(const CQdDict&) = delete;
  CQdDict& operator=(const CQdDict&) = delete;

  /// \name Registration and change: 1 on success, 0 on refusal
  ///@{

  /// Replaces the whole field table by copies of the count records. Refused (table unchanged) for
  /// null records or count 0. When the allocation fails the table is left empty.
  int RegisterFieldInfo(const tagFIELDINFO* records, uint16_t count);
  /// Appends copies of the records. Refused (nothing added) for null records, count 0, or any
  /// given field number already registered.
  int RegisterFieldInfoNonStd(const tagFIELDINFO* records, uint16_t count);
  /// Second name of RegisterFieldInfoNonStd.
  int RegisterCacheFields(const tagFIELDINFO* records, uint16_t count);

  /// Replaces the whole structure table (releasing every old list) by count structures with the
  /// given numbers, each without a list. Refused for null numbers or count 0; when the allocation
  /// fails the table is left empty.
  int RegisterStruct(const uint16_t* numbers, uint16_t count);
  /// Appends count structures without lists. Refused (nothing added) for null numbers, count 0, or
  /// any given structure number already registered.
  int RegisterStructNonStd(const uint16_t* numbers, uint16_t count);

  /// Gives the first registered structure with that number, which has no list yet, a copy of the
  /// count numbers as its list. Refused for a structure number of 2 or less, null fields, count 0,
  /// a field number not registered, an unregistered structure or one that already has a list.
  int RegisterStructField(uint16_t structID, const uint16_t* fields, uint16_t count);
  /// Second name of RegisterStructField.
  int RegisterStructFieldNonStd(uint16_t structID, const uint16_t* fields, uint16_t count);

  /// Overwrites all 35 bytes of the registered record with the same number, for each given record.
  /// Refused (nothing overwritten) for null records, count 0 or any number not registered.
  int OverrideFieldInfo(const tagFIELDINFO* records, uint16_t count);
  /// Extends the list of a registered request structure (even, 4 or more) by the given numbers.
  /// With keepAll 0 the current list first loses every number in 5250-5299, 5450-5499 and
  /// 5950-5999, so such fields given now replace those given last time. Refused, list unchanged,
  /// when a number of the new list is not a registered field.
  int OverrideRequestStructField(uint16_t structID, const uint16_t* fields, uint16_t count,
                                 int keepAll);
  /// Replaces the list of a registered answer structure (odd, 3 or more) by a copy of the numbers.
  int OverrideAnswerStructField(uint16_t structID, const uint16_t* fields, uint16_t count);

  /// Keeps only complete request/answer pairs (answer a with request a - 1) and the field records
  /// their lists use, in their old order. 0, with nothing changed, when its working flags cannot be
  /// allocated; 1 otherwise. The field mapper is not touched.
  int CompressDict();

  ///@}

  /// \name Lookups
  ///@{

  /// Number of structures in the table; never mapped.
  uint16_t GetStructNum() const;
  /// Structure number at that position (0 = first); 0 past the end. Never mapped.
  uint16_t GetStructID(uint16_t index) const;

  // The next four answer through the dictionary's field mapper: when the mapping is enabled and
  // has an entry for the number asked they return the mapped view, otherwise the table's own
  // answer (what CQdDict2's ...NoMapping accessors return).

  /// Number of fields in the structure's list; 0 when unknown or without a list.
  uint16_t GetFieldNum(uint16_t structID) const;
  /// Field number at that column; 0 when the structure is unknown or the column is past the end.
  uint16_t GetFieldID(uint16_t structID, uint16_t column) const;
  /// The record with that number; null when none.
  tagFIELDINFO* GetFieldInfo(uint16_t fieldID) const;
  /// The structure with that number; null when none.
  tagQDSTRUCT_INFO* GetStructInfo(uint16_t structID) const;

  ///@}

  /// \name The base image (the two tables)
  ///@{

  /// Writes the base image: F (2 bytes), F records of 35 bytes, S (2 bytes), then per structure
  /// n, its number and its n field numbers, all little-endian. 1 with used = its length, or 0
  /// with used = 0 (null buffer, size below 2, or a part that does not fit; the buffer then holds
  /// the parts written before).
  int ExportCommonSafe(void* buffer, uint32_t size, uint32_t& used) const;
  /// Replaces both tables by those of a base image, reading nothing beyond size. 1 with used = the
  /// bytes read, or 0 with used = 0. A null buffer or size 0 changes nothing; any later failure
  /// leaves what was read so far: nothing, the field table alone, or the structures read followed
  /// by empty records (number 0, count 0, no list). An entry whose field numbers do not fit is one
  /// of those empty records, never a count without its list.
  int ImportCommonSafe(const void* buffer, uint32_t size, uint32_t& used);

  ///@}

  /// \name Changes
  ///@{

  /// The stamp of the dictionary's last change. Every call that may change what a lookup
  /// answers gives it a new one before it returns, refused calls included: registration, the
  /// Override calls, CompressDict, the image and file imports, ResetContent and every change of
  /// the field mapping (CQdDict2); so does construction. While it stands still, every record and
  /// answer the lookups gave stays what it was. Stamps come from one count of the changes of all
  /// dictionaries of the process, so two dictionaries (one destroyed, one made at its address)
  /// never share one until that count wraps, after 2^32 changes. A message bound to the
  /// dictionary compares it to know whether what it found there (its structure record, what the
  /// mapping does to its columns) is still so, and finds it again when not (common/QdCommon.h).
  uint32_t GetChangeCount() const { return m_dwChangeCount; }

  ///@}

 protected:
  CQdDict();
  virtual ~CQdDict();

  /// Position of the first record with that number; -1 when none.
  int32_t FindFieldInfo(uint16_t fieldID) const;
  /// Position of the first structure with that number; -1 when none.
  int32_t FindStructInfo(uint16_t structID) const;

  /// The field worker: replace nonzero is RegisterFieldInfo, zero RegisterFieldInfoNonStd.
  int SetFieldInfo(const tagFIELDINFO* records, uint16_t count, int replace);
  /// The structure worker: replace nonzero is RegisterStruct, zero RegisterStructNonStd.
  int SetStruct(const uint16_t* numbers, uint16_t count, int replace);
  /// The list worker: zero is RegisterStructField; nonzero replaces an existing list (the Override
  /// calls). When the allocation of a replacing call fails the structure is left without a list.
  int SetStructField(uint16_t structID, const uint16_t* fields, uint16_t count, int replace);
  /// Releases every list and both tables; both counts 0.
  void Cleanup();
  /// Gives the dictionary a new change stamp. The workers, Cleanup and the field mapper call it;
  /// a derived dictionary that changes the tables itself calls it too, so that bound messages
  /// notice.
  void NoteChange();

  /// The tables' own answers, whatever the mapping says: the field count of the structure.
  uint16_t PlainFieldNum(uint16_t structID) const;
  /// The table's field number at that column of the structure.
  uint16_t PlainFieldID(uint16_t structID, uint16_t column) const;
  /// The table's record with that number.
  tagFIELDINFO* PlainFieldInfo(uint16_t fieldID) const;
  /// The table's structure with that number.
  tagQDSTRUCT_INFO* PlainStructInfo(uint16_t structID) const;

  tagFIELDINFO* m_pFieldInfo;       ///< field table in registration order; null when empty
  uint16_t m_wFieldNum;             ///< records in the field table
  tagQDSTRUCT_INFO* m_pStructInfo;  ///< structure table in registration order; null when empty
  uint16_t m_wStructNum;            ///< structures in the structure table
  /// For each field number, its first position in the field table plus 1 (0: not there), kept by
  /// the field worker with the table once it holds kIndexedFields records or more, so that
  /// FindFieldInfo (and with it the check of every listed field) looks up instead of walking the
  /// table. Null otherwise, and dropped by everything else that changes the table.
  uint16_t* m_pFieldFirst = nullptr;

 private:
  // The first of the structures' field lists, which are chained so that leak checkers find them
  // while a dictionary lives to the end of the process (the records hold them unaligned).
  void* m_pFieldLists;
  uint32_t m_dwChangeCount;  // GetChangeCount

  friend class CFieldsMapper;  // notes the mapping's changes
};
