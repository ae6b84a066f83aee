// Why a dictionary file is refused, and where: the one reading that gives the C interface's
// vz_dict_last_error, qdtool's messages and the Python module's DictionaryError their text.
// Internal.
//
// The verdict is the one CQdDict2::ImportFromXML gives the same bytes: the XML reader, then the
// steps of dict/QdDictXml.h, registered into the dictionary given. The reason comes from where
// the reader or the steps stopped: the reader's fault (xml/XmlDocument.h) or the step's fault and
// node, its line counted from the start of the text (1 for the first line). The report of a
// refusal has one form, built by DictFileRefusalText alone:
//
//   NAME:LINE: refused: WHY        a refusal with a place in the text
//   NAME: refused: WHY             one without (a text of 2 GiB or more, memory running out
//                                  where no element is at fault)
//   NAME: cannot be opened or read the file itself could not be had
//   NAME: refused by the library (NOTE)
//                                  no reason found (the caller's own verdict refused a text that
//                                  this reading takes, or the reason could not be built); NOTE is
//                                  the caller's hint, and the parentheses go when it is null
//
// Texts are built on the heap with std::malloc and never throw: when memory runs out while a
// reason is built, the reading has no reason (null) and the report falls back as above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dict/QdDict2.h"

namespace vz {

enum class DictFileVerdict {
  kTaken,       // every part registered
  kRefused,     // the text is refused: line and why say where and why
  kUnreadable,  // the file cannot be opened or read
  kMemory,      // memory ran out while the text was read or registered; the text may be sound
};

// What reading a dictionary file came to. Owns its reason.
struct DictFileReading {
  DictFileVerdict verdict = DictFileVerdict::kTaken;
  uint16_t version = 0;  // as ImportFromXML stores them: read before any step that can fail,
  uint16_t buildNo = 0;  // 0 when the text does not parse
  size_t line = 0;       // the line at fault, 1 for the first; 0 when the refusal has no place
  char* why = nullptr;   // the reason, zero-terminated; null when taken or not built

  DictFileReading() = default;
  ~DictFileReading() { std::free(why); }
  DictFileReading(const DictFileReading&) = delete;
  DictFileReading& operator=(const DictFileReading&) = delete;
};

// Reads length bytes of a dictionary file's text into dict, whose tables the caller has emptied,
// as ImportFromXML reads a file (a zero byte ends the text early); dict keeps what the steps
// registered up to a fault. out is reset first.
void ReadDictFileText(const char* text, size_t length, CQdDict2& dict, DictFileReading* out);

// Reads the file at path (xml/XmlDocument.h's ReadWholeFile), then its text as above.
void ReadDictFile(const char* path, CQdDict2& dict, DictFileReading* out);

// The reports below name the file as the caller wants it seen, and take the caller's note for the
// no-reason form (null: none). Each is a new zero-terminated text (std::malloc; the caller frees
// it), or null when memory runs out.

// The report of a refusal at line (0: no place) for why (null: no reason found).
char* RefusalReport(const char* name, size_t line, const char* why, const char* note);

// The report of a reading that is not kTaken; one that is gives the no-reason form.
char* DictFileRefusalText(const char* name, const DictFileReading& reading, const char* note);

// Reads the text into a dictionary of its own, for a caller whose own import refused it, and
// gives the report.
char* ExplainDictFileText(const char* name, const char* text, size_t length, const char* note);

}  // namespace vz
