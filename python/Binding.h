// The Python module vivozuzar: what its parts share.
//
// The module wraps the library's public classes; it adds no message logic of its own. Its own
// work is the Python side of each call: turning Python values into the bytes the library takes
// (str as GBK, bytes as they are, int as decimal text), turning the library's 0/-1/null results
// into exceptions that carry the library's error code and message, and keeping the objects that
// one library object points into alive as long as it needs them.
//
// The library's objects are used by one thread at a time; the module never releases the GIL.
#pragma once

#include <VIVozuZar/VIVozuZar.h>
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dict/DictFileNames.h"

namespace vzpy {

namespace py = pybind11;

// ---- texts ----

// GBK bytes as str; with strict false, undecodable bytes raise UnicodeDecodeError as well (the
// caller names the place). ASCII takes a fast path.
py::str FromGbk(const char* bytes, size_t length);
// Whether every byte is below 0x80 (the same text in GBK and ASCII).
bool IsAscii(const char* bytes, size_t length);
// A value as the bytes the library stores: str encoded to GBK, bytes-like objects as they are,
// int (and bool) as decimal text. Refuses other types with TypeError naming what.
std::string ValueBytes(py::handle value, const std::string& what);
// A text argument that may be None (nullptr result) or str/bytes; refuses a zero byte, which
// the library's text calls would take for the end.
bool OptionalText(py::handle value, const std::string& what, std::string* out);

// The bytes of a bytes-like object as one contiguous run. A strided or reversed view
// (memoryview(b)[::-1]) raises BufferError: its bytes do not follow its first one, and reading
// its length from there would read what it does not show, or past its end.
class ByteView {
 public:
  explicit ByteView(py::handle object) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  ~ByteView() { PyBuffer_Release(&view_); }
  ByteView(const ByteView&) = delete;
  ByteView& operator=(const ByteView&) = delete;
  const char* data() const { return static_cast<const char*>(view_.buf); }
  size_t size() const { return static_cast<size_t>(view_.len); }

 private:
  Py_buffer view_;
};

// ---- exceptions (defined in Module.cpp as Python classes) ----

// Raises vivozuzar.<kind>(text, code) and never returns. kind is "Error", "DictionaryError" or
// "MessageError"; code None when the library gives none.
[[noreturn]] void Raise(const char* kind, const std::string& text, py::object code = py::none());
// Raises vivozuzar.MessageError(text) for a received text refused at a place: its place
// attribute is (line, column, offset).
[[noreturn]] void RaiseAt(const std::string& text, uint32_t line, uint32_t column, uint64_t offset);
// The message the library writes into an error header for a fatal code (GBK decoded), e.g.
// fatal 1 "数据字典缓冲区溢出!"; taken from the library itself, not restated here.
std::string FatalMessage(uint32_t code);

// ---- the dictionary ----

// The names a dictionary file gives beside its numbers and codes, as its bytes (GBK): type names
// by code and field names by number, the first listed for each, as `qdtool dict show` shows
// them. Read with the library's XML reader and the file's grammar (dict/DictFileGrammar.h).
// Empty for an image, which holds no names, and for a text the reader refuses.
using FileNames = vz::DictFileNames;
inline FileNames ReadFileNames(const std::string& text) {
  return vz::ReadDictFileNames(text);
}

// What decode makes of a field's values, by the name of its type (ASCII case ignored): int,
// long, short and int64 give int; float and double give float; every other type, and a field
// whose type has no name, gives str.
enum class ValueKind { kText, kInteger, kReal };
ValueKind KindOfType(const FileNames& names, uint8_t typeCode);

// CQdDict2 with read access to its tables, which the public lookups reach only by number.
class Dictionary : public CQdDict2 {
 public:
  explicit Dictionary(uint16_t version = 0, uint16_t buildNo = 0) : CQdDict2(version, buildNo) {}
  const tagFIELDINFO* Records() const { return m_pFieldInfo; }
  uint16_t RecordCount() const { return m_wFieldNum; }

  // Messages bound to the dictionary hold pointers into its tables and its mapping; while any
  // lives, the operations that rebuild them are refused (RequireUnused).
  int users = 0;
  // What its dictionary file named; empty when it came from an image or was built empty.
  FileNames names;
  // Raised when the content changes, so cached views are rebuilt.
  unsigned generation = 0;
  py::object fieldsView[2], structsView[2];
  unsigned viewGeneration[2] = {~0u, ~0u};

  void RequireUnused(const char* operation) const;
};

// A lease of a dictionary for the lifetime of a message: keeps it alive and counted as used.
class DictionaryLease {
 public:
  explicit DictionaryLease(std::shared_ptr<Dictionary> d) : dict_(std::move(d)) { ++dict_->users; }
  ~DictionaryLease() { --dict_->users; }
  DictionaryLease(const DictionaryLease&) = delete;
  DictionaryLease& operator=(const DictionaryLease&) = delete;
  Dictionary* get() const { return dict_.get(); }

 private:
  std::shared_ptr<Dictionary> dict_;
};

// The columns of a structure as a message reads or writes them.
struct Column {
  uint16_t field = 0;
  uint16_t index = 0;  // the column passed to the library's item calls
};
// The structure's columns in display order (mapped: what the mapping shows, the library turning
// each displayed column into its dictionary column) or in the dictionary's own order.
std::vector<Column> Columns(const Dictionary& dict, uint16_t structID, bool mapped);
// Refuses (MessageError) a structure the dictionary does not hold.
void RequireStruct(const Dictionary& dict, uint16_t structID);

// ---- the cache ----

// CQdCache with read access to its entries, for iteration.
class Cache : public CQdCache {
 public:
  uint16_t Count() const { return count; }
  uint16_t FieldAt(uint16_t i) const { return items[i].fieldID; }
};

// The cookie text of one answer, listed as its pairs; Add refuses a field set already.
class Cookies : public CQdCookies {
 public:
  std::vector<std::pair<uint16_t, std::string>> Pairs() const;
  bool Has(uint16_t field) const;
  void Add(uint16_t field, py::handle value);
};

// ---- coded items: which fields take which coded form ----

struct CodedFields {
  std::vector<uint16_t> coded, base64, encipher, digits;
  bool Encipher(uint16_t f) const { return Has(coded, f) || Has(encipher, f); }
  bool Base64(uint16_t f) const { return Has(coded, f) || Has(base64, f); }
  bool Digits(uint16_t f) const { return Has(digits, f); }
  static bool Has(const std::vector<uint16_t>& list, uint16_t f);
};
// Reads the four keyword lists and refuses a field that the structure does not list, or one
// given both as digit-coded and as enciphered or Base64 (the digit code is a form of its own).
CodedFields ReadCodedFields(const Dictionary& dict, uint16_t structID, py::handle coded,
                            py::handle base64, py::handle encipher, py::handle digits);

// ---- registration of the parts ----
void DefineDictionary(py::module_& m);
void DefineSession(py::module_& m);
void DefineMessage(py::module_& m);
void DefineDecode(py::module_& m);

}  // namespace vzpy
