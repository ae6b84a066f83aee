// qdtool: the message and dictionary tool, built on the library's public header and its shared
// library. Three things reach into the library's internals, so that the tool holds no second
// copy of a rule: `dict check` runs the library's XML reader and the steps of its dictionary-file
// import (xml/XmlDocument, dict/QdDictXml, codec/Decimal, compiled into the tool; the steps
// register into the shared library's own dictionary), images are read with the library's image
// readers (dict/FieldRecordImage.h), and `dict xml` and the locale check take the limits and the
// name comparison of a dictionary file from dict/DictFileGrammar.h (header only). Every other
// command uses the public API only.
//
// Conventions of the tool: a refusal is a ToolError, which main turns into one line on standard
// error and a non-zero exit status (ExitStatus). Texts of the data (descriptions, messages, values)
// are GBK bytes; the tool builds its output in those bytes and converts the whole output at the end
// (Output), so column widths can be counted in bytes: a GBK character is two bytes wide and two
// columns wide on a terminal.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dict/DictFileNames.h"
#include "lib/VIVozuZar.h"

namespace qdtool {

// The exit statuses of every command, as diff and cmp have them, so that a script tells an
// answer from trouble. Each subcommand's --help lists its own.
enum ExitStatus : int {
  kExitDone = 0,  // done; dict diff: the same dictionary; dict check: the library takes it
  kExitNo = 1,    // the answer is no: dict diff: they differ; dict check: the library refuses
                  // the file or image. No other command exits with 1.
  // A missing, unreadable or refused input, an output that cannot be written, a usage error.
  kExitTrouble = 2,
};

// A refusal: main prints "qdtool: <what>" on one line and exits with status.
class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& what, int status = kExitTrouble)
      : std::runtime_error(what), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// ---- files and standard streams (Io.cpp) ----

// The whole file, or standard input for "-". Refuses (ToolError) when it cannot be read, naming
// the reason: "is a directory", or the system's error text. With refuseEmpty an empty file is
// refused too ("is empty"): a dictionary, a mapper file or a row file is never empty.
std::string ReadInput(const std::string& path, bool refuseEmpty = false);
// Refuses a path that names a directory, in ReadInput's words.
void RefuseDirectory(const std::string& path);
// Writes data (a message, an image, a codec's result) to the file, or to standard output for ""
// or "-". A terminal is shown the bytes Printable, on a line of their own: a message's values and
// a decoded item come from outside and must not reach the screen as control sequences; a pipe
// gets them exact. A file is written whole or not
// at all: into a new file beside it, which then takes its name in one step. A link of that name
// is replaced, never followed (what it points to stays as it was); a write that fails (a full
// disk, a size limit) refuses and leaves the file that had the name as it was, and nothing beside.
// A name of a stream (NamesStream: /dev/null, a terminal, a pipe, /dev/stdout) is written
// straight through: it is no file to replace, and replacing it would break it for everyone.
void WriteOutput(const std::string& path, const std::string& bytes);
// WriteOutput in pieces, for an output that grows with its input: the same rules, the bytes
// written as they come, and a file takes its name only at Finish (a writer destroyed before,
// when a refusal is thrown, removes its new file and leaves the one of that name as it was).
class OutputWriter {
 public:
  explicit OutputWriter(const std::string& path);
  ~OutputWriter();
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;
  void Write(const char* bytes, size_t n);
  void Finish();

 private:
  std::string path_, temporary_;
  FILE* file_ = nullptr;  // null: standard output
  bool terminal_ = false;
  bool finished_ = false;
};
// A warning or a note: one line "qdtool: <text>" on standard error, shown by ShowNotices once
// the command has succeeded (a refusal is the one line a failed command writes).
void Notice(const std::string& text);
void ShowNotices();

// How texts reach standard output: converted to UTF-8 or as they are (GBK).
//   kAuto: as the locale says (LC_ALL, LC_CTYPE, LANG: UTF-8 converts, any other named character
//          set keeps the bytes); with no locale or the C locale, converted on a terminal only.
//          On Windows the locale variables are not looked at: a console is switched to UTF-8
//          and converted to, a pipe or file gets the bytes.
//   kRaw:  the bytes as they are (--raw).
//   kUtf8: always converted (--utf8).
enum class TextMode { kAuto, kRaw, kUtf8 };

// Writes a text built from GBK bytes to standard output, converted as mode says (forceUtf8 for
// outputs that must be UTF-8, such as JSON, unless kRaw).
void EmitText(const std::string& gbk, TextMode mode, bool forceUtf8 = false);
// Whether standard output is a terminal: the platform's answer (StdoutIsTerminal), or yes when
// the environment holds QDTOOL_TEST_TERMINAL=1, the suite's way to see through a pipe what a
// terminal is shown. The variable can only make the output more careful (values escaped, texts
// converted to UTF-8), never let raw bytes through. Every decision about a terminal asks this.
bool OutputIsTerminal();

// How texts taken from the command line and from CSV rows are read before they are written
// into a message, which carries GBK. kGbk: the bytes as they are. kUtf8: UTF-8 converted to GBK
// (a text with no GBK form is refused); input that is not UTF-8 but is GBK is taken as it is,
// with a note; input that is neither is refused. kAuto: kUtf8 under a UTF-8 locale, else kGbk.
enum class InputEncoding { kAuto, kGbk, kUtf8 };
InputEncoding ResolveInput(InputEncoding encoding);

// ---- the platform seam of the tool (TerminalPosix.cpp / TerminalWin32.cpp) ----

bool StdoutIsTerminal();
// Whether path names a stream rather than a file: a terminal, a pipe, a character device or a
// socket, also through links, or one of the process's own descriptors by the system's names for
// them (/dev/stdout, /dev/fd/1; on Windows NUL, CON, a named pipe). Refuses (ToolError) a block
// device: a disk is never written by name, and a link to one is not replaced either.
bool NamesStream(const std::string& path);
// Creates the file name for writing, exclusively: when any entry has that name, a link among
// them, nothing is opened and *exists is set. On POSIX the file takes the permission bits of the
// regular file at like (the file it is to replace), when there is one. Null when it cannot be
// created, with *error the system's reason.
FILE* CreateExclusive(const std::string& name, const std::string& like, bool* exists,
                      std::string* error);
// Writes what the stream holds through to the disk and closes it; false (closed all the same)
// with *error when either fails, so that a file is renamed into place only once it is whole.
bool CloseDurably(FILE* f, std::string* error);
// Gives the file from the name to in one step, replacing the entry of that name (a link itself,
// never what it points to). False with *error when it cannot.
bool ReplaceName(const std::string& from, const std::string& to, std::string* error);
// Standard input and output carry bytes unchanged (no newline translation on Windows).
void SetBinaryStdio();
// Prepares a terminal to show UTF-8 (the console code page on Windows).
void PrepareUtf8Terminal();
// The locale that names the character set of the user's texts: the first set of LC_ALL,
// LC_CTYPE and LANG on POSIX; always empty on Windows (the console code page rules there).
std::string LocaleName();
// GBK bytes as UTF-8; a byte that starts no GBK character becomes U+FFFD.
std::string GbkToUtf8(const std::string& gbk);
// Valid UTF-8 (the caller checks) as GBK. False when a character has no GBK form; *bad is then
// the offset of its first byte in utf8.
bool Utf8ToGbk(const std::string& utf8, std::string* gbk, size_t* bad);

// ---- text helpers (Text.cpp) ----

// A value as it can stand in a table or a line: control bytes and 0x7F as \xNN, backslash as
// itself. The one escaping of the tool for bytes from outside that reach a person: every form
// shown on a terminal, and every warning, note and refusal (a text from a file or a received
// message may hold terminal control sequences, ESC ] ... BEL or ESC [ 2 J).
std::string Printable(const std::string& bytes);
// Printable of bytes[0, n), appended to out; and its length.
void AppendPrintable(std::string& out, const char* bytes, size_t n);
size_t PrintableLength(const char* bytes, size_t n);
// A JSON string literal (quotes included) of GBK bytes; control bytes as \u00NN.
std::string JsonString(const std::string& bytes);
// JsonString of bytes[0, n), appended to out.
void AppendJsonString(std::string& out, const char* bytes, size_t n);
// printf into a string. mingw's C++ runtime formats in the C99 way (%zu, %lld), so the check is
// gnu_printf there.
std::string Format(const char* format, ...)
#if defined(__MINGW32__)
    __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Pads text to width bytes, left-aligned (or right-aligned).
std::string Pad(const std::string& text, size_t width, bool right = false);
// A table: the rows (the first may be headings) with columns padded to their widest cell, cells
// separated by two spaces, each row on its own line without trailing blanks.
std::string Table(const std::vector<std::vector<std::string>>& rows,
                  const std::vector<bool>& rightAligned);
// A decimal number of the given range; refuses (ToolError naming what) otherwise.
long long ParseNumber(const std::string& text, long long min, long long max,
                      const std::string& what);
// A list "10,11, 12" of field numbers.
std::vector<uint16_t> ParseFieldList(const std::string& text, const std::string& what);
// The kind a structure's number gives it: requests have even numbers from 4 on, answers odd
// numbers from 3 on (answer r + 1 to request r); 0 to 2 are neither.
enum class StructKind { kOther, kRequest, kAnswer };
StructKind StructKindOf(uint16_t id);
// "request", "answer" or "other".
const char* KindName(StructKind kind);
// Whether a locale name ("zh_CN.UTF-8", "C.utf8") names UTF-8 as its character set.
bool LocaleIsUtf8(const std::string& locale);
// Whether a locale name names a character set at all ("C", "POSIX" and "" name none).
bool LocaleNamesCharset(const std::string& locale);
// The offset of the first byte that is not part of a valid UTF-8 (or GBK) character, or npos.
// UTF-8 here is the shortest form of U+0000 to U+10FFFF without surrogates; GBK is ASCII and
// the pairs of a lead byte 0x81 to 0xFE with a trail byte 0x40 to 0xFE other than 0x7F.
size_t FirstNonUtf8(const std::string& bytes);
size_t FirstNonGbk(const std::string& bytes);
// Whether a text read in pieces is valid UTF-8 (FirstNonUtf8 finds nothing in it), and whether it
// holds a character of three or four bytes: a character cut at a piece's end is carried into
// the next.
class Utf8Pieces {
 public:
  void Add(const char* piece, size_t n);
  bool Valid() const { return valid_ && carry_.empty(); }
  bool Wide() const { return wide_; }

 private:
  std::string carry_;
  bool valid_ = true, wide_ = false;
};
// The code point of the UTF-8 character at offset (valid UTF-8), as "U+4E2D".
std::string CodePointAt(const std::string& utf8, size_t offset);
// A text given by the user (where names it in a refusal: "--message", "rows.csv: row 2, column
// 3") as the GBK bytes a message carries, read as encoding says (kGbk or kUtf8). *tookGbk is set
// when UTF-8 was asked for and the text was GBK instead. A text cut from a larger one (a cell of
// a row file) is read as UTF-8 only when the whole is UTF-8 (wholeIsUtf8): a GBK cell of two-byte
// characters can be valid UTF-8 by itself (GBK C3 A9, 茅, is UTF-8 é).
std::string InputToGbk(const std::string& text, InputEncoding encoding, const std::string& where,
                       bool* tookGbk, bool wholeIsUtf8 = true);

// An input's bytes, in pieces: a file is read as it lies, as often as its reader asks (a reading
// that checks the whole input before anything is written, then one that writes); a text held
// whole (standard input, which cannot be read twice) is the one piece.
class InputPieces {
 public:
  // whole: the text held, or null to read the file path.
  InputPieces(const std::string& path, const std::string* whole) : path_(path), whole_(whole) {}
  ~InputPieces() {
    if (file_) fclose(file_);
  }
  InputPieces(const InputPieces&) = delete;
  InputPieces& operator=(const InputPieces&) = delete;

  // Calls take(piece, n) for every piece of the input, from its start.
  template <class Take>
  void ForEachPiece(Take take) {
    if (whole_) {
      take(whole_->data(), whole_->size());
      return;
    }
    if (!file_) {
      file_ = fopen(path_.c_str(), "rb");
      if (!file_) throw ToolError(Format("cannot read %s: %s", path_.c_str(), strerror(errno)));
    } else if (fseek(file_, 0, SEEK_SET) != 0) {
      throw ToolError(Format("cannot read %s: %s", path_.c_str(), strerror(errno)));
    }
    std::vector<char> chunk(1 << 16);
    size_t n = 0;
    while ((n = fread(chunk.data(), 1, chunk.size(), file_)) > 0) take(chunk.data(), n);
    if (ferror(file_))
      throw ToolError(Format("cannot read %s: %s", path_.c_str(), strerror(errno)));
  }

 private:
  std::string path_;
  const std::string* whole_;
  FILE* file_ = nullptr;
};

// ---- dictionaries (Dictionary.cpp) ----

// The full image of a dictionary, read back into plain tables (the image format is the library's
// published exchange format).
struct ImageStruct {
  uint16_t id = 0;
  std::vector<uint16_t> fields;
};
struct ImageMappedStruct {
  uint16_t id = 0;
  std::vector<uint16_t> fields;
  std::vector<uint16_t> columns;
};
struct DictImage {
  std::vector<tagFIELDINFO> fields;
  std::vector<ImageStruct> structs;
  uint16_t version = 0;
  uint16_t buildNo = 0;
  uint32_t reserved = 0;
  uint64_t baseBytes = 0;     // the two tables
  uint32_t trailerBytes = 0;  // 0 to 8: of version, build number and reserved value
  bool hasMapping = false;    // the trailer is whole and a mapper block follows
  uint64_t used = 0;          // the bytes the image takes; any after it are not read
  std::vector<tagFIELDINFO> mappedFields;
  std::vector<ImageMappedStruct> mappedStructs;
};

// Whether the bytes are a dictionary file (XML) rather than an image.
bool LooksLikeXml(const std::string& bytes);
// The names a dictionary file gives: type and alignment names by code, field names by number
// (the first listed for a code or number). Empty for an image or a file the reading refuses.
using vz::DictFileNames;
using vz::ReadDictFileNames;
// A report of the library's (dict/DictFileRefusal.h), handed over as a string; throws
// std::bad_alloc for the null the library gives when memory ran out.
std::string TakeReport(char* report);
// A dictionary loaded from a dictionary file or an image (told apart by content), with the
// field-mapper file applied when mapperPath is not empty. Refuses with one line naming the file.
std::unique_ptr<CQdDict2> LoadDictionary(const std::string& path, const std::string& mapperPath);
// The full image of the dictionary, as the library writes it.
std::string ExportImage(const CQdDict2& dict);
// The image parsed, as the library reads it; refuses a malformed one, naming the part that is
// cut off and its offset.
DictImage ParseImage(const std::string& image);
// "1.02" for 0x0102.
std::string VersionText(uint16_t version);
// The description of a record, up to its first zero byte (at most 20 bytes).
std::string Description(const tagFIELDINFO& info);

// ---- commands ----

struct DictShowOptions {
  std::string dict, mapper;
  int structID = -1;
  bool json = false;
  TextMode mode = TextMode::kAuto;
};
int DictShow(const DictShowOptions& options);
// Whether the library takes a dictionary file or an image, why not (refused with kExitNo), and
// what it passes over.
// How dict check answers: the verdict as lines (or as JSON), and whether warnings make the
// answer no.
struct DictCheckOptions {
  bool json = false;
  bool strict = false;
};
int DictCheck(const std::string& path, TextMode mode, const DictCheckOptions& options = {});
struct DictDiffOptions {
  std::string a, b;
  bool json = false;
  TextMode mode = TextMode::kAuto;
};
// What changed from a to b, on standard output; 0 when they hold the same dictionary. When they
// differ, refuses (kExitNo) with the count of changes, after the changes are written.
int DictDiff(const DictDiffOptions& options);
int DictExport(const std::string& path, const std::string& mapper, const std::string& out);
int DictXml(const std::string& image, const std::string& out);

struct MsgDecodeOptions {
  std::string dict, mapper, input = "-";
  uint16_t structID = 0;
  bool request = false, json = false, csv = false;
  std::vector<uint16_t> coded, digits;
  TextMode mode = TextMode::kAuto;
};
int MsgDecode(const MsgDecodeOptions& options);

struct MsgEncodeOptions {
  std::string dict, out;
  uint16_t structID = 0;
  std::vector<uint16_t> coded, digits;
  std::vector<std::string> assignments;  // FIELD=VALUE
  InputEncoding input = InputEncoding::kAuto;
};
int MsgEncode(const MsgEncodeOptions& options);

struct MsgAnswerOptions {
  std::string dict, rows, out, message, nextPage;
  bool hasMessage = false, hasNextPage = false, hasTotal = false;
  uint16_t structID = 0;
  int32_t returnNo = 0, total = 0;
  std::vector<uint16_t> coded, digits;
  std::vector<std::string> cookies;  // F=V
  std::string messageFromFile;       // the file --message came from, if any
  bool force = false;                // write more than 65,535 rows
  InputEncoding input = InputEncoding::kAuto;
};
int MsgAnswer(const MsgAnswerOptions& options);

// codec escape|unescape|base64|unbase64|encipher|decipher: standard input to standard output.
int Codec(const std::string& operation);
// The codec operations on bytes, through CQdCommon items (the library's codecs are internal).
std::string EscapeBytes(const std::string& bytes);
std::string UnescapeText(const std::string& text);

}  // namespace qdtool
