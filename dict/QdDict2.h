/// \file
/// The versioned dictionary, the class that client code creates: the registry of CQdDict plus a
/// 16-bit version and build number that identify the dictionary's edition, a reserved 32-bit
/// value that travels with the image, and one field mapper that reorders, renames and hides fields
/// for display without changing the dictionary itself.
#pragma once

#include <cstdint>

#include "../lib/Export.h"
#include "QdDict.h"

class CFieldsMapper;  ///< internal (mapper/FieldsMapper.h), left global because this header names
                      ///< it

/// Virtual operations, in the order of their slots: the destructor, ExportCommon,
/// ImportCommonAndGetUsed, ImportCommon, ImportFromXML, GetExtendAttrib. Derived dictionaries and
/// peers rely on that order; new virtual operations go after GetExtendAttrib.
///
/// The mapper is created by every constructor and owned by the dictionary. Should it not be
/// creatable (memory exhausted), the dictionary still works as one without a mapping: the mapped
/// lookups and MappingFieldIndex answer from the tables, ResetContent empties the tables, and the
/// full image is written with an empty mapper block, which is exactly what the dictionary holds.
/// The operations that must store a mapping (LoadFieldsMapper with a path, an image import that
/// carries a mapper block) try once more to create the mapper and return 0 when they still
/// cannot, rather than report a mapping they did not keep.
///
/// Threads: once filled (registration, ImportFromXML or ImportCommon, LoadFieldsMapper), a
/// dictionary is only read, by its lookups and by the messages bound to it, so the messages of
/// any number of threads may share it. Filling, importing, resetting, compressing or changing
/// the mapping invalidates every record a lookup returned before, and no other thread may use
/// the dictionary meanwhile.
///
/// Messages bound to a dictionary that is filled again: every such call moves the change count
/// (CQdDict::GetChangeCount), and a message keeps what it found here (its structure record, the
/// mapping of its columns, its read cursor and field hint) only while the count stands still.
/// Otherwise its next binding, or its next operation, finds the structure again, and a
/// structure that is gone is treated as an unknown number (common/QdCommon.h).
///
/// Beware: CQdDict2(0) and CQdDict2(0, 0) are ambiguous between the number and the text
/// constructors; write CQdDict2() or CQdDict2(uint16_t(0), uint16_t(0)).
class VIVOZUZAR_API CQdDict2 : public CQdDict {
 public:
  /// An empty dictionary with that version and build number.
  explicit CQdDict2(uint16_t version = 0, uint16_t buildNo = 0);
  /// An empty dictionary whose version and build number are the upper and lower halves of the
  /// local time that a build date ("Feb  5 2009") and time ("05:07:09") give, converted with the
  /// machine's time zone as standard time; both 65,535 when the conversion fails.
  CQdDict2(const char* buildDate, const char* buildTime);
  /// The same from a time stamp "2010-01-01 00:00:00" (date, exactly one space, time); a text
  /// that does not parse (null included) gives version and build number 0.
  explicit CQdDict2(const char* timeStamp);
  /// ResetContent, then destroys the mapper, then releases what is left of the tables.
  virtual ~CQdDict2();

  CQdDict2(const CQdDict2&) = delete;
  CQdDict2& operator=(const CQdDict2&) = delete;

  /// \name Virtual operations (slot order above)
  ///@{

  /// Writes the full image into buffer with size as its room; on success stores the image length
  /// into size and returns 1; on failure returns 0 and leaves size as it was.
  virtual int ExportCommon(void* buffer, uint32_t& size) const;
  /// Replaces tables, version, build number, reserved value and (when the image carries a mapper
  /// block) the mapping by those of a full image. 1 with used = the bytes read, or 0 with used = 0.
  /// An image that ends inside the eight trailer bytes after the base image is accepted, with the
  /// parts it lacks 0 and the mapping left as it was; once the trailer is whole the mapper block
  /// must follow. A successful mapper block enables the mapping.
  virtual int ImportCommonAndGetUsed(const void* buffer, uint32_t size, uint32_t& used);
  /// ImportCommonAndGetUsed through the virtual table (an override is the one called); the used
  /// length is dropped.
  virtual int ImportCommon(const void* buffer, uint32_t size);
  /// Fills the dictionary from an XML dictionary file: 1 when the file was read and every part of
  /// it registered, 0 otherwise. Replaces the content (no merge, no rollback); leaves the mapping
  /// and the reserved value as they are. A file over a limit is refused: 256 types, 256
  /// alignments, 8192 fields, 8192 structures, 1024 fields in one request or response.
  virtual int ImportFromXML(const char* path);
  /// Null for every name: a CQdDict2 has no extended attributes. Derived dictionaries may answer.
  virtual const char* GetExtendAttrib(const char* name) const;

  ///@}

  /// \name Version and content
  ///@{

  /// The version of the dictionary's edition.
  uint16_t GetVersion() const;
  /// The build number of the dictionary's edition.
  uint16_t GetBuildNo() const;
  /// Empties the mapping (its enabled flag stays) and both tables; version, build number and
  /// reserved value stay.
  void ResetContent();

  /// Writes the full image: base image, version (2), build number (2), reserved value (4), then the
  /// mapper block (written whether or not the mapping is enabled). 1 with used = its length, or 0
  /// with used = 0.
  int ExportCommonAndGetUsed(void* buffer, uint32_t size, uint32_t& used) const;

  ///@}

  /// \name The field mapping
  ///@{

  /// Empties the mapping, then loads it from a field-mapper file and sets its enabled flag to
  /// enable. 1 on success, 0 when the file cannot be read or parsed (the mapping is then empty and
  /// the flag unchanged). A null path only empties the mapping and returns 1.
  int LoadFieldsMapper(const char* path, int enable);

  /// Always 1. When the mapping is enabled and maps the structure, column (a displayed column) is
  /// replaced by the dictionary column of the value it shows; otherwise, and for a column at or
  /// beyond the displayed count, it is left unchanged.
  int MappingFieldIndex(uint16_t structID, uint16_t& column) const;
  /// 1 when MappingFieldIndex may change a column of the structure (the mapping is enabled and
  /// maps it), else 0: then it leaves every column as it is.
  int MapsStruct(uint16_t structID) const;

  /// The dictionary's own tables, whatever the mapping says: the field count of the structure.
  uint16_t GetFieldNumNoMapping(uint16_t structID) const;
  /// The tables' field number at that column of the structure.
  uint16_t GetFieldIDNoMapping(uint16_t structID, uint16_t column) const;
  /// The tables' record with that number.
  tagFIELDINFO* GetFieldInfoNoMapping(uint16_t fieldID) const;
  /// The tables' structure with that number.
  tagQDSTRUCT_INFO* GetStructInfoNoMapping(uint16_t structID) const;

  /// The mapped view where the mapping is enabled and has an entry, else the ...NoMapping answer:
  /// the field count of the structure.
  /// For a mapped structure, GetMappedFieldID gives 0 for a displayed column at or beyond the
  /// displayed count (no fall-back to the dictionary then).
  uint16_t GetMappedFieldNum(uint16_t structID) const;
  /// The mapped field number at that displayed column of the structure.
  uint16_t GetMappedFieldID(uint16_t structID, uint16_t column) const;
  /// The mapped record with that number (its description and visibility as the mapping gives).
  tagFIELDINFO* GetMappedFieldInfo(uint16_t fieldID) const;
  /// The mapped structure with that number (its displayed field list).
  tagQDSTRUCT_INFO* GetMappedStructInfo(uint16_t structID) const;

  ///@}

 protected:
  /// Stores the date "Mmm dd yyyy" as yyyymmdd through result (when not null). No space at all
  /// gives 0; no space after the day gives month * 100; an unknown month name counts as 13.
  static void myBuildDate2Long(const char* date, int32_t* result);
  /// Stores the time "hh:mm:ss" as hhmmss through result (when not null). No colon gives 0; one
  /// colon only (no seconds) gives hh * 10000 + mm * 100.
  static void myBuildTime2Long(const char* time, int32_t* result);
  /// Seconds since 1970-01-01 00:00 UTC (low 32 bits) of the local time "yyyy-mm-dd hh:mm:ss",
  /// taken as standard time; 0 when the text does not parse (or its copy cannot be allocated),
  /// -1 when the conversion fails.
  static int32_t myTimeFromString(const char* text);
  /// Splits text in place at separator into at most max fields, each trimmed of spaces and tabs;
  /// with brackets nonzero a [..] group (nested ones counted) does not split and its outer
  /// brackets become spaces. Returns the number of fields, or -1 when there would be more than
  /// max, a bracket is not closed, or text or fields is null. Two separators in a row give an
  /// empty field; an empty text gives one empty field.
  static int32_t myParseStrFields(char* text, char separator, int brackets, char** fields,
                                  int32_t max);
  /// Removes leading and trailing spaces and tabs in place; returns text (null stays null).
  static char* myAllTrimBlank(char* text);

  /// The mapper, creating it when an earlier attempt failed; null when memory is still short.
  CFieldsMapper* EnsureMapper();

  uint16_t m_wVersion;    ///< GetVersion
  uint16_t m_wBuildNo;    ///< GetBuildNo
  uint32_t m_dwReserved;  ///< 0 after construction; carried unchanged through export and import
  CFieldsMapper* m_pFieldsMapper;  ///< owned; null only when it could not be created
};
