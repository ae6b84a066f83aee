/// \file
/// The common message: one CQdCommon writes or reads one message text in a buffer that the
/// caller owns and sizes. The text is lines of items; each item is the escape code of one field
/// value closed by "|", each line is closed by "\r\n", and the text is kept zero-terminated.
/// The columns of a line are the fields of one structure of the bound dictionary, in the
/// dictionary's column order.
///
/// A request is one line set by field number (the SetItem family). An answer is written row by
/// row (the AddItem family and AddLine) and then receives its return header, which SetReturn*
/// inserts in front of the rows as line 0:
///
///     return number | message | total | cookies | next-page field | \r\n
///
/// Two error codes live in the object. The fatal code (1 to 7) is sticky: once recorded, the
/// AddItem family and AddLine refuse until the message is bound or emptied again, and the
/// return header becomes an error header (return number -2 and the message of the code). The
/// common code (600, 601) only reports the last SetItem refusal and blocks nothing.
///
/// Every search of the text stops at the first zero byte and at the length the message was
/// bound with, so a received message need not be zero-terminated: no read looks past the bytes
/// the caller handed over.
///
/// The rules of use:
///
/// - Results. The binding calls CreateStruct, CreateStructToRead and CreateNoDict return 0 on
///   success and -1 on failure; nearly every other call returns 1 on success and 0 on refusal.
///   `if (msg.CreateStruct(...))` therefore tests for failure: compare with 0.
/// - A request is one line: set its items by field number, in any order, then close it with
///   FillCacheAndAddLine (which first sets its cache fields from the bound cache) or AddLine, and
///   only then pass on GetUsedBufferLen() bytes from GetBufferAddress(). Set nothing after the
///   close: the SetItem family edits the line at the current line, which AddLine leaves at line 0,
///   so a later set changes line 0 again and leaves a run of empty items after its "\r\n".
/// - An answer: per row the AddItem calls in column order and AddLine; then SetReturn, SetReturn2
///   or SetReturn3, which puts the header in front of the rows as line 0.
/// - Reading an answer: CreateStructToRead (which takes the header's cookies into a bound cache
///   and stands at row 1), the header reads, then row by row:
///
///       const uint16_t rows = msg.GetLineCount();
///       for (uint16_t i = 0; i < rows; ++i, msg.MoveNext()) {
///         // read the current line
///       }
///
///   The empty end after the last "\r\n" is not a row, although MoveNext steps onto it (below).
/// - Line numbers are 16-bit. GetLineCount gives at most 65,535, also for an answer of more
///   rows; MoveToLine, GetLineOffset and GetLineAddress reach lines 0 to 65,535 only. MoveNext
///   walks any number of lines; for an answer that may be longer, loop on it and stop at the
///   empty end, where the last column of a structure of two or more fields is missing:
///
///       const uint16_t last = uint16_t(msg.GetFieldNum() - 1);
///       do {
///         if (!msg.GetItemValue(last, text, sizeof text)) break;  // the empty end
///         // read the current line
///       } while (msg.MoveNext());
///
///   (A last column that a row really holds is read even when empty.)
/// - The reads by column remember the last item they found in a line and go on from it, so that
///   reading a row in column order costs the same per item at any width. The library's own
///   writes, sets, moves and bindings forget it; a caller that changes the bound bytes itself,
///   or through another object bound to the same buffer, calls MoveToLine (or binds again)
///   before it reads again.
/// - A dictionary filled again under a bound message (ImportFromXML, ImportCommon and its
///   forms, ResetContent, registration, the Override calls, CompressDict, a new or reset
///   mapping) moves its change count (CQdDict::GetChangeCount). What the message found in the
///   dictionary (its structure record, whether the mapping moves its columns, its read cursor
///   and field hint) holds only while that count and the bound dictionary stand still; the next
///   binding or the next operation after a change finds the structure again, at the cost of one
///   compare per operation while nothing changes. Where the structure is gone, a binding refuses
///   it as an unknown number (-1, unbound), and any other operation finds the message as
///   CreateNoDict leaves it: structure 0, no record, the buffer, text and line kept, so the
///   operations by field number refuse (sets record 600) and reading by column goes on. SetDict
///   is such a change too: after it, the structure is the new dictionary's.
/// - Threads: a message object is used by one thread at a time; several objects may read one
///   buffer at once (reads never write it) but never write it at once. The bound dictionary may
///   serve the messages of any number of threads once it is filled, while no one changes it
///   (dict/QdDict2.h); the coded forms keep no state and run on any thread. A cache is used from
///   one thread, with the messages bound to it.
#pragma once

#include <cstdint>

#include "../dict/QdDict.h"
#include "../lib/Export.h"
#include "QdCache.h"

class CQdCache;
class CQdCookies;
class CQdDict;
struct tagFIELDINFO;
struct tagQDSTRUCT_INFO;

/// The buffer of a message and the structure selected for it. Copies share the buffer.
struct VIVOZUZAR_API tagQDCOMMON_STRC {
  char* buffer;                  ///< start of the message buffer; not owned (a nested message's is)
  uint16_t structID;             ///< the selected structure, 0 when none
  tagQDSTRUCT_INFO* structInfo;  ///< the dictionary's record of structID, null when none

  /// No buffer, no structure.
  tagQDCOMMON_STRC() : buffer(nullptr), structID(0), structInfo(nullptr) {}
  /// Copies the three members; the buffer is shared.
  tagQDCOMMON_STRC(const tagQDCOMMON_STRC&) = default;
  /// Copies the three members; the buffer is shared.
  tagQDCOMMON_STRC& operator=(const tagQDCOMMON_STRC&) = default;
};

/// One message text in a buffer that the caller owns and sizes: a request or an answer written,
/// or a received one read. The rules of use head this header (common/QdCommon.h).
class VIVOZUZAR_API CQdCommon {
 public:
  /// A line offset of kCurrentLine in the item operations means the current line (linePos).
  static constexpr uint32_t kCurrentLine = 0xFFFFFFFF;

  /// \name Binding and state
  ///@{

  /// Nothing is owned: the dictionary, the cache and later the buffer stay the caller's.
  /// userValue is kept and copied and read by nothing.
  CQdCommon(CQdDict* dict = nullptr, CQdCache* cache = nullptr, int userValue = 0);
  /// Copies share the dictionary, the cache and the buffer.
  CQdCommon(const CQdCommon&) = default;
  /// The same for an assignment: the dictionary, the cache and the buffer are shared.
  CQdCommon& operator=(const CQdCommon&) = default;
  /// Releases nothing (a nested message's buffer is released by FreeQdCommonValue).
  virtual ~CQdCommon();

  /// Binds buffer[0, length) and selects structure structID of the bound dictionary for
  /// writing. The buffer's bytes are not touched. Returns 0 (not 1) on success, or -1: unchanged
  /// when no dictionary is bound, buffer is null or length is 0; unbound (no buffer, no structure)
  /// when the dictionary has no such structure. Selecting the same number again keeps the record
  /// found before only while it came from the bound dictionary and that dictionary's change count
  /// stands still; otherwise the number is looked up again (one compare per binding).
  long CreateStruct(uint16_t structID, char* buffer, uint32_t length);
  /// Binds buffer[0, length) without a structure: appending and reading by column work, the
  /// operations by field number fail. Returns 0, or -1 (unchanged) for a null buffer or length 0.
  long CreateNoDict(char* buffer, uint32_t length);
  /// Empties the text and clears both error codes; buffer and structure stay.
  void InitBuffer();
  /// Replace the pointer and nothing else. After SetDict the next operation finds the selected
  /// structure in the new dictionary (or, where it has none, goes on without a structure), as
  /// after a change of the dictionary.
  void SetDict(CQdDict* dict);
  /// Replaces the cache pointer and nothing else; null unbinds the cache.
  void SetCache(CQdCache* cache);

  /// The bound dictionary; null when none.
  CQdDict* GetDict();
  /// The selected structure number; 0 when none.
  uint16_t GetStructID();
  /// The dictionary's record of the selected structure; null when none.
  tagQDSTRUCT_INFO* GetStructInfo();
  /// The start of the bound buffer, where the text begins; null when unbound.
  char* GetBufferAddress();
  /// The text with its terminating zero byte: the number of bytes to pass on.
  uint32_t GetUsedBufferLen();
  /// The length the buffer was bound with.
  uint32_t GetMaxBufferLen();
  /// Field count of the selected structure record; 0 without a structure.
  long GetFieldNum();
  /// Field number at that column of the structure record; 0 without a structure or for a
  /// column not below the field count.
  uint16_t GetFieldID(uint16_t column);
  /// The dictionary's record of the field (mapped when the dictionary maps it); null without a
  /// dictionary.
  tagFIELDINFO* GetFieldInfo(uint16_t fieldID);

  ///@}

  /// \name Appending items and lines (answers); each returns 1, or 0 on refusal
  /// A refusal leaves every byte of the buffer as it was, apart from the terminating zero byte
  /// at textLen, which it makes sure of: the GetUsedBufferLen bytes always end in a zero byte.
  /// A write is accepted only when the text after it stays shorter than bufferLen - 1.
  ///@{

  /// Appends a zero-terminated text (null appends an empty item). Nonzero coded enciphers and
  /// then Base64-codes it. Records fatal 6 for a text of 65535 characters or more.
  int AddItemValue(const char* text, int coded = 0);
  /// Appends the number as decimal text ("%u").
  int AddItemFlagValue(uint8_t value);
  /// Appends the number as decimal text ("%d").
  int AddItemLongValue(int32_t value);
  /// Appends the text, first turned into its digit code when digitCode is nonzero (at most the
  /// first 341 bytes are coded).
  int AddItemValue4X(const char* text, int digitCode);
  /// Appends any bytes; all appending ends here. The value passes the enciphered form (when
  /// encipher), the Base64 form (when base64) and always the escape code. Refuses at once
  /// after a fatal error. Records fatal 1 when the text would not leave room for its "|", its
  /// terminator and one spare byte, 4 when the escaped value does not fit into the rest of the
  /// buffer at all, 2, 3 or 5 when a coded form is refused. A value beyond what its 16-bit
  /// coded form can carry is refused with nothing written: over 65526 bytes with encipher
  /// (fatal 2), over 49149 bytes reaching the Base64 form (fatal 3; with both flags that is a
  /// value over 49142 bytes, whose block is 49152).
  int AddItemBinaryValue(const unsigned char* data, uint16_t length, int encipher, int base64);
  /// Appends a nested message as three items: its structure number, its structure record's
  /// field numbers (2 bytes each, little-endian, in Base64 form) and its whole text, taken by
  /// its length (GetUsedBufferLen() - 1): a bound message not yet written carries an empty
  /// text, never bytes up to some zero byte. A nested message read by GetItemQdCommonValue (or
  /// a copy of it) carries the text it was received with. 0 without a structure selected in
  /// nested (the items appended before stay); fatal 6 when the text has 65535 characters or more.
  int AddItemQdCommonValue(CQdCommon* nested);
  /// Closes the current line with "\r\n"; linePos stays. Records fatal 1 when there is no room.
  /// A request is closed with this or FillCacheAndAddLine before it is passed on.
  int AddLine();
  /// AutoFillCacheAndCookiesToReq, then AddLine whatever that gave. Returns 1 when both
  /// succeeded. A 0 does not say that the line is open: AddLine refuses only when a fatal error
  /// is recorded (GetLastFatalError nonzero after the call); otherwise the line is closed and
  /// only a cache field fell short (no cache bound, a value not cached yet).
  int FillCacheAndAddLine();

  ///@}

  /// \name Setting items by field number (requests); each returns 1, or 0 on refusal
  /// The family edits the line at linePos. The first set of a line lays out one empty item per
  /// field of the structure record; each set then replaces the item at the field's column. It
  /// works after a fatal error. Records common 600 when no structure is selected or the field is
  /// not in it, common 601 when the line at linePos has no such item (closed by "|"), fatal 1
  /// when the text would not stay shorter than bufferLen - 1, 2, 3 or 5 from the coded forms.
  /// A refused set leaves the text as it was, apart from the empty items it laid out.
  ///@{

  /// Records fatal 6 for a text of 65535 characters or more, whatever error is pending. A null
  /// text sets an empty value.
  int SetItemValue(uint16_t fieldID, const char* text, int coded = 0);
  /// Sets the number as decimal text ("%u").
  int SetItemFlagValue(uint16_t fieldID, uint8_t value);
  /// Sets the number as decimal text ("%d").
  int SetItemLongValue(uint16_t fieldID, int32_t value);
  /// Sets the text, first turned into its digit code when digitCode is nonzero (at most the first
  /// 341 bytes are coded).
  int SetItemValue4X(uint16_t fieldID, const char* text, int digitCode);
  /// Sets any bytes, through the enciphered form (when encipher), the Base64 form (when base64)
  /// and always the escape code, as AddItemBinaryValue appends them.
  int SetItemBinaryValue(uint16_t fieldID, const unsigned char* data, uint16_t length, int encipher,
                         int base64);
  /// mapping nonzero turns the field's column in a mapped structure record into the
  /// dictionary column where its value lies.
  int SetItemBinaryValueWithMapper(uint16_t fieldID, const unsigned char* data, uint16_t length,
                                   int encipher, int base64, int mapping);

  ///@}

  /// \name Reading
  ///@{

  /// CreateStruct, then (with a cache bound) the header's cookies into the cache, then
  /// MoveToLine(1), so that linePos stands at the first row of an answer. 0 or -1.
  long CreateStructToRead(uint16_t structID, char* buffer, uint32_t length);
  /// Number of lines after line 0 (the rows of an answer), at most 65,535: an answer of more
  /// rows also gives 65,535 (walk it with MoveNext). The empty end after a final separator is
  /// not counted.
  uint16_t GetLineCount();
  /// Offset of the first character of line k, or 0xFFFFFFFF when the text has no such line. The
  /// empty end after a final separator is a line.
  uint32_t GetLineOffset(uint16_t line);
  /// The buffer plus GetLineOffset, or null.
  char* GetLineAddress(uint16_t line);
  /// Moves linePos to line k: 1, or 0 when there is no such line (linePos then stands after the
  /// last separator found, or stays). Lines beyond 65,535 are reached with MoveNext only.
  int MoveToLine(uint16_t line);
  /// Moves linePos past the next separator: 1, or 0 (unmoved) when there is none. After the last
  /// row of a text that ends in "\r\n" it succeeds once more and stands at the empty end, which is
  /// not a row: there column 0 reads as an empty item and column 1 is missing.
  int MoveNext();
  /// Line 1 onward, up to the bound length: its address (null without a line 1) and length.
  char* GetContentAddress();
  /// The length of the content that GetContentAddress gives; 0 without a line 1.
  uint32_t GetContentLen();

  /// The read that every item read ends in. Fills output[0, capacity) with zeros, finds the
  /// item, undoes the escape code, then the Base64 form (when base64), then the enciphered form
  /// (when encipher), and copies at most capacity bytes of the value, storing their number in
  /// *length. Returns 1, or 0 when the capacity is 0, an argument is null, the item is missing or
  /// a stage refuses its input (*length untouched). Sets no error code.
  int GetItemBinaryValueWithMapper(uint16_t column, uint16_t capacity, unsigned char* output,
                                   uint16_t* length, int encipher, int base64, uint32_t lineOffset,
                                   int mapping);
  /// The same read with the mapping: column is a displayed column when the structure is mapped.
  int GetItemBinaryValue(uint16_t column, uint16_t capacity, unsigned char* output,
                         uint16_t* length, int encipher, int base64,
                         uint32_t lineOffset = kCurrentLine);
  /// By field number: the field's first column in the structure record. 0 without a structure
  /// or for a field not in it.
  int GetItemBinaryValueFromID(uint16_t fieldID, uint16_t capacity, unsigned char* output,
                               uint16_t* length, int encipher, int base64,
                               uint32_t lineOffset = kCurrentLine);
  /// Text reads: the value cut to size - 1 bytes and zero-terminated. Return the output, or
  /// null (output then holds an empty text; nothing is written for a null output or size 0).
  char* GetItemValueWithMapper(uint16_t column, char* output, uint16_t size, int coded,
                               uint32_t lineOffset, int mapping);
  /// The text read by column, with the mapping; nonzero coded undoes the Base64 form and then the
  /// enciphered form, as AddItemValue(text, 1) wrote them.
  char* GetItemValue(uint16_t column, char* output, uint16_t size, int coded = 0,
                     uint32_t lineOffset = kCurrentLine);
  /// The text read by field number: the field's first column in the structure record.
  char* GetItemValueFromID(uint16_t fieldID, char* output, uint16_t size, int coded = 0,
                           uint32_t lineOffset = kCurrentLine);
  /// Digit-coded reads, always of the current line. With digitCode nonzero a missing item gives
  /// an empty text rather than null.
  char* GetItemValue4X(uint16_t column, char* output, uint16_t size, int digitCode);
  /// The digit-coded read by field number.
  char* GetItemValueFromID4X(uint16_t fieldID, char* output, uint16_t size, int digitCode);
  /// Number reads: the item's leading decimal number (blanks skipped, optional sign, digits; no
  /// digits read as 0) over at most its first 259 characters, cut to the result's width: a
  /// number beyond the range keeps its low bits (300 reads as flag 44, 4294967297 as long 1).
  /// A missing item reads as 255 (flag) or -1 (long), like a stored 255 or -1.
  uint8_t GetItemFlagValue(uint16_t column, uint32_t lineOffset = kCurrentLine);
  /// The flag read by field number.
  uint8_t GetItemFlagValueFromID(uint16_t fieldID, uint32_t lineOffset = kCurrentLine);
  /// The long read by column.
  int32_t GetItemLongValue(uint16_t column, uint32_t lineOffset = kCurrentLine);
  /// The long read by field number.
  int32_t GetItemLongValueFromID(uint16_t fieldID, uint32_t lineOffset = kCurrentLine);

  /// Reads the nested message of the current line (fields 1240 to 1242) into nested, which must
  /// have a dictionary defining the nested structure exactly as the sender's did. On success
  /// nested owns a heap buffer that FreeQdCommonValue releases; a buffer it still owned from an
  /// earlier call is released then. On 0, nested stays as it was. 1 or 0.
  int GetItemQdCommonValue(CQdCommon* nested);
  /// Unbinds nested, releasing its buffer only when GetItemQdCommonValue took it for that very
  /// object: a caller's buffer, and the buffer a copy shares with its original, are never
  /// released here, so no sequence of calls releases a buffer twice.
  void FreeQdCommonValue(CQdCommon* nested);

  ///@}

  /// \name Return header
  /// Puts the return header in front of the rows written so far and returns 1. Its fields are
  /// escaped and never cut, however long (the next-page field included): the header is built in
  /// scratch sized from them. When a fatal error is recorded, or the header does not fit
  /// (fatal 7; fatal 5 when no scratch can be had for it), writes the error header instead
  /// (return number -2, the message of the code, total 0, the same cookie and next-page fields),
  /// replacing the whole text, and returns 0. An error header longer than bufferLen - 1
  /// characters is cut to bufferLen - 1 characters and terminated; with bufferLen 0 nothing is
  /// written. linePos ends at the end of the text. cookies (cookieLength bytes; a length of 0 or
  /// below gives an empty field), message and nextPageId may be null; an empty nextPageId still
  /// gives the field "P", a null one an empty field.
  ///@{

  /// The return header with the cookie text given as cookieLength bytes.
  int SetReturn3(int32_t returnNo, const char* message, int32_t total, const char* cookies,
                 int32_t cookieLength, const char* nextPageId);
  /// The return header with the cookie text of cookies (null: an empty field).
  int SetReturn2(int32_t returnNo, const char* message, int32_t total, CQdCookies* cookies,
                 const char* nextPageId);
  /// The return header with empty cookie and next-page fields.
  int SetReturn(int32_t returnNo, const char* message, int32_t total);

  /// Header reads, from line 0 whatever linePos is, without coding or mapping. The number reads
  /// give -1 (return number) or 0 (total) when the item cannot be read; the text reads return
  /// the output, or null (nothing is written for a null output or size 0).
  int32_t GetReturnNo();
  /// The message field of the header, cut to size - 1 characters.
  char* GetErrmsg(char* output, uint16_t size);
  /// The total of records of the header.
  int32_t GetTotalReturn();
  /// The cookie field of the header, cut to size - 1 characters.
  char* GetCookies(char* output, uint16_t size);
  /// The whole next-page field, its leading "P" included.
  char* GetNextPageId(char* output, uint16_t size);

  /// The sticky fatal code (1 to 7), 0 when none.
  uint32_t GetLastFatalError();
  /// The common code of the last SetItem refusal (600, 601), 0 when none.
  uint32_t GetLastCommonError();

  ///@}

  /// \name Cache and cookies
  ///@{

  /// Stores the cookies of the return header (column 3 of line 0) that the dictionary marks as
  /// cache fields in the bound cache. 0 without a dictionary or a cache.
  int ExtractCookiesField();
  /// Stores the cache fields of the current line in the bound cache.
  int ExtractCacheField();
  /// Sets the cache fields of the line being written (the fields of the structure record that
  /// the dictionary marks with its cache flag, in column order) from the bound cache, through
  /// SetItemBinaryValue; the line stays open. Returns 1 when every one was set, and also for a
  /// structure without cache fields. Returns 0 without a dictionary, a cache or a structure, and
  /// 0 at the first cache field that the cache does not hold (or holds in more than 8,194 bytes)
  /// or whose set is refused: the cache fields before it are set, those after it are not.
  int AutoFillCacheAndCookiesToReq();

  ///@}

 protected:
  /// Finds item column of the line at lineOffset (kCurrentLine: linePos). On success *start and
  /// *end are the buffer offsets of its first character and of the character just after its text
  /// (its "|", or the end of the text). mapping nonzero (with a dictionary bound) first turns a
  /// displayed column into the dictionary column. Returns 1 or 0.
  ///
  /// The count of "|" stops at the line's end: a column at or beyond the number of items of a
  /// line closed by "\r\n" is not found, so no operation reads or overwrites an item of another
  /// row. On the last line, when no separator follows, the rest of the text after the last "|"
  /// counts as one further (unterminated, possibly empty) item; so on "a|b|" column 2 is the
  /// empty item at 4, and at the empty end of a text column 0 is found and column 1 is not.
  int FindFieldByIndex(uint16_t column, uint32_t* start, uint32_t* end, uint32_t lineOffset,
                       int mapping);

  /// Digit code of a text (three digits per byte, shifted by the shared offsets
  /// kDigitCodeOffsets of common/DigitCode.h) and its reverse, cut to size - 1 characters.
  /// Nothing is written through a null output or into a size of 0; the reverse ignores a last
  /// group of fewer than three digits.
  char* ConvertString(const char* text, char* output, uint16_t size);
  /// The reverse of ConvertString.
  char* UnconvertString(const char* digits, char* output, uint16_t size);

  // The members a derived class may read, by the names and in the order its documentation gives
  // (what the library adds comes after them):
  CQdDict* dict;             ///< not owned; may be null
  CQdCache* cache;           ///< not owned; may be null
  int userValue;             ///< kept and copied, read by nothing
  tagQDCOMMON_STRC binding;  ///< the buffer and the selected structure
  uint32_t linePos;          ///< offset of the first character of the current line
  uint32_t bufferLen;        ///< the length given when binding
  uint32_t textLen;          ///< length of the text without its terminating zero byte
  int lineOpened;            ///< the SetItem family has laid out the line at linePos
  uint32_t lastFatalError;   ///< sticky fatal code, 0 when none
  uint32_t lastCommonError;  ///< last common code, 0 when none
  // Where the item searches stop: the bound length for a received text, and just after the
  // terminating zero byte once the library has written the text, so that no search reads the
  // caller's bytes beyond it (which it may never have written). The text's extent, as textLen
  // is, and read as such by the C interface's check of a return header.
  uint32_t m_dwSearchLimit = 0;

  // The test hook: every short way of this object off from now on, so that its searches run
  // from the line's start and through the whole field list and its writes take their general
  // steps, as the definitions read. The twin tests and the fuzz targets compare a message with
  // a twin that called it; nothing else does.
  void TEST_SearchPlainly();

 private:
  // What a message remembers between calls so that the next call need not find it again: what
  // it found in its dictionary and when it last looked, the item that the last search by column
  // found and the column that follows it, the last column found by field number, and the
  // buffer it owns. Apart from that buffer none of it ever decides a result: each short way
  // that uses it gives what the general steps give, and is taken only where ShortWaysHold
  // (common/DictSync.h) says so. Forget drops it.
  struct State {
    static constexpr uint32_t kNoColumn = 0xFFFFFFFF;
    // What a change makes the message forget: the position (the text or the current line
    // changed: the cursor and the following column), or also what it learned of the structure
    // record and the mapping (another buffer, record or dictionary).
    enum Scope { kPosition, kStructure };
    void Forget(Scope scope) {
      cursorColumn = kNoColumn;
      followingColumn = kNoColumn;
      if (scope == kPosition) return;
      fieldHint = 0;
      fieldsDistinct = -1;
      mapsNothing = -1;
    }
    // The message has looked at its dictionary while the process's count of dictionary changes
    // stood at changes. Under the test hook it never takes the look as current, so that
    // ShortWaysHold, which compares the count with this one, never holds.
    void Looked(uint32_t changes) { seenChanges = plain ? changes - 1 : changes; }
    // A buffer of length bytes is bound. The write shortcuts, which ask nothing of the
    // dictionary, test their room against shortRoom: under the test hook they find none.
    void Bound(uint32_t length) { shortRoom = plain ? 0 : length; }

    // The dictionary, and its change stamp, that the structure record and everything below
    // that depends on the dictionary were found in; and the process's count of dictionary
    // changes when the message last looked (Looked).
    CQdDict* seenDict = nullptr;
    uint32_t seenStamp = 0;
    uint32_t seenChanges = 0;
    // The read cursor: the item that the last search by column found, in the line at offset
    // cursorLine, at cursorColumn (of the dictionary, after mapping; kNoColumn: none), at
    // [cursorStart, cursorEnd). A later column of the same line is found from there.
    // And the column that a read may find by the short way, in the line at cursorLine, starting
    // at cursorEnd + 1: the one after the cursor's item when that is closed by "|", or column 0
    // of a line just reached (then the cursor is none and cursorEnd stands just before the
    // line); kNoColumn when none. Remembered only while the mapping leaves the structure's
    // columns alone (MayFollow). (The order keeps the two columns, which every change forgets,
    // in one word, and apart from the offsets that a read stores beside them.)
    uint32_t cursorColumn = kNoColumn;
    uint32_t followingColumn = kNoColumn;
    uint32_t cursorLine = 0;
    uint32_t cursorEnd = 0;
    uint32_t cursorStart = 0;
    // The last column found by field number, and whether the structure record lists every field
    // number once (1; 0 when not, -1 not yet known): then a search that finds the number finds
    // its first place, and it starts after the last one found. 1 is learned only of the bound
    // record with a list of two or more numbers, and every new record forgets it: the first step
    // of FindColumnOfField reads the record on that alone.
    uint16_t fieldHint = 0;
    int8_t fieldsDistinct = -1;
    // Whether the bound dictionary's mapping leaves the structure's columns as they are (1; 0
    // when it maps them, -1 not yet asked): then the searches with mapping skip the call.
    int8_t mapsNothing = -1;
    // The bound length, or 0 under the test hook (Bound).
    uint32_t shortRoom = 0;
    // Set by the test hook; read only where the state is learned (Looked, Bound), never by a
    // short way.
    bool plain = false;
    // The heap buffer that GetItemQdCommonValue took for this very object, which only
    // FreeQdCommonValue (or a later GetItemQdCommonValue) releases. A copy carries both members
    // but owns nothing: ownedBy still names the original, so no copy releases a buffer twice.
    char* ownedBuffer = nullptr;
    const CQdCommon* ownedBy = nullptr;
  };
  State state_;

  // The helpers below keep the text's invariants in one place.
  uint32_t TextEnd(uint32_t from) const;
  int RecordFatal(uint32_t code);
  // The column of fieldID in the structure record, handed to use (and what use returns
  // returned): first the column after the last one found (the usual order of a reader or
  // writer), inline; else the search of the whole list, out of line, with use called there, so
  // that the usual case makes no call. kNoField without a structure or for a field not in it.
  // (Defined in common/DictSync.h.)
  static constexpr int32_t kNoField = -1;
  template <class Use>
  inline auto FindColumnOfField(uint16_t fieldID, Use use);
  template <class Use>
  auto SearchFieldListThen(uint16_t fieldID, Use use);
  int32_t SearchFieldList(uint16_t fieldID);
  bool FieldsDistinct();
  // The last steps of the two write families: the escape code of the (coded) value appended as
  // an item, or put in place of the item at column of the line at linePos. The inline ones are
  // defined, and used, in the writing code only.
  inline int AppendItem(const unsigned char* value, uint32_t n);
  inline int ReplaceItem(uint16_t column, const unsigned char* value, uint32_t n, int mapping);
  // The item at column of the line at linePos made e characters long, the rest of the text
  // moved after it: its offset, for the caller to store the escaped value there, or kNoPlace
  // (common 601 or fatal 1 recorded).
  inline uint32_t PlaceItem(uint16_t column, uint32_t e, int mapping);
  static constexpr uint32_t kNoPlace = 0xFFFFFFFF;
  // The general steps behind AppendItem and ReplaceItem, and the pieces they share; the short
  // ways in front of them give the same bytes.
  int AppendEscaped(const unsigned char* value, uint32_t n);
  int ReplaceEscaped(uint16_t column, const unsigned char* value, uint32_t n, int mapping);
  int ReplaceCoded(uint16_t column, const unsigned char* value, uint32_t n, int encipher,
                   int base64, int mapping);
  inline int SetItem(uint16_t fieldID, const unsigned char* data, uint16_t length, int encipher,
                     int base64, int mapping);
  inline bool NumberFits() const;
  // Closes the item of e characters at at, the text then being length characters long.
  inline int EndAppendedItem(char* at, uint32_t e, uint32_t length);
  int LayOutLine();
  inline int FindItemToReplace(uint16_t column, uint32_t* start, uint32_t* end, int mapping);
  void ForgetCursor() { state_.Forget(State::kPosition); }
  // The cursor on the item [start, end) at column of the line at offset line, and the column
  // that follows it when the item is closed by "|".
  inline void PlaceCursor(uint32_t line, uint32_t column, uint32_t start, uint32_t end);
  // A new current line: its column 0 follows.
  inline void FollowLineStart();
  // The short way of a read of column of the line at lineOffset (kCurrentLine: linePos): when
  // they are the following column and its line, 16 characters of text follow the item's start
  // within the search limit, and a "|" among them comes before any backslash, carriage return
  // or zero byte (an item of at most 15 characters, closed, with nothing to undo), places the
  // cursor on it, sets *start and *length to its extent and returns true (the item's text is
  // its value). Otherwise changes nothing and returns false: the general search decides.
  // dictSeen: the caller has just found the column by field number, which asked ShortWaysHold.
  inline bool ShortFollowing(uint32_t column, uint32_t lineOffset, uint32_t* start,
                             uint32_t* length, bool dictSeen = false);
  // The number reads: the item's text parsed as a decimal number; false when it is missing.
  // The short way of the text reads: true when it has read the item into output.
  inline bool ShortText(uint16_t column, char* output, uint16_t size, int coded,
                        uint32_t lineOffset, bool dictSeen = false);
  inline bool ReadNumber(uint16_t column, uint32_t lineOffset, int64_t* value,
                         bool dictSeen = false);
  inline bool ReadNumberFromID(uint16_t fieldID, uint32_t lineOffset, int64_t* value);
  // The library has written the text's terminating zero byte at textLen.
  void TextEndsAt(uint32_t length) { m_dwSearchLimit = length + 1; }
  // Writes the text's terminating zero at textLen and ends the searches just after it: the
  // two go together wherever the library has written the text. REQUIRES: textLen <
  // bufferLen.
  void TerminateText() {
    binding.buffer[textLen] = '\0';
    TextEndsAt(textLen);
  }
  // The one predicate of the short ways, and the rule they follow (common/DictSync.h).
  inline bool ShortWaysHold() const;
  // ShortWaysHold, and the bound dictionary's mapping leaves the structure's columns alone:
  // a following column may be remembered.
  inline bool MayFollow() const;
  // The operations that use what the message found in its dictionary begin with this: one
  // compare while nothing changed, else CheckDict.
  inline void SyncWithDict();
  // Some dictionary changed: when it is the bound one (its stamp moved, or another is bound),
  // FindStructAgain; else only notes that the change was seen.
  void CheckDict();
  // The bound dictionary as it is now is the one seen.
  void SeeDict();
  // Whether the bound dictionary is another than the one seen, or has changed since.
  bool SeenDictMoved() const {
    return dict != state_.seenDict || (dict && dict->GetChangeCount() != state_.seenStamp);
  }
  // Binds buffer[0, length) with no structure (a null buffer: unbound), everything found in the
  // dictionary forgotten.
  void BindWithoutStruct(char* buffer, uint32_t length);
  // Forgets what depends on the dictionary and finds the selected structure again in the bound
  // one; where it is gone, the message is left without a structure, as CreateNoDict leaves it.
  void FindStructAgain();
  // A new buffer or record is bound: searches run to the bound length, and what the message
  // learned is forgotten (scope kPosition keeps what it knows of the same record).
  void Rebound(State::Scope scope = State::kStructure) {
    m_dwSearchLimit = bufferLen;
    state_.Bound(bufferLen);
    state_.Forget(scope);
  }
};
