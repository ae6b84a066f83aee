// The message read path over any bytes. The input, after one byte of options, is bound with
// CreateStructToRead in an exact-size heap block (with the exact length, or with a terminating
// zero byte added), against the plain dictionary, the mapped one, the example dictionary of
// examples/, or with no dictionary at all, and every read of the reader runs over it: the
// header, the lines, every column and field number as text, number, bytes (all four flag
// combinations), digit code, nested message, the cookies and the cache fields. Reads must stay
// inside the bound length, leave the buffer as it was, keep their outputs inside the sizes given
// and terminated, and leave the output of every refused read empty. Everything runs twice, the
// second time with the read cursor and the field hint switched off: every result and output
// byte must agree. The shape check runs over the same exact bytes, and a text it takes must read
// whole: every item of every line, and the header's texts.
//
// The target's own code, its driving of the reads as well as its checks, is left out of the
// coverage tracing: its branches follow the library's results, whose own coverage steers the
// fuzzer. Outputs come from a pool of exact-size blocks, and those that must cut nothing are
// sized from the text rather than fixed at the largest: at 2 KiB or more each, zero-filled by
// the read and marked, scanned and hashed by the checks, they took a third of a run.
#include <cstdint>
#include <cstring>

#include "common/MessageShape.h"
#include "common/QdCache.h"
#include "common/QdCommon.h"
#include "fuzz/FuzzDict.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr uint16_t kStructs[] = {4, 5, 6, 7, 8, 9, 0, 3};
constexpr uint16_t kExampleStructs[] = {5, 7, 9, 11, 13, 15, 17, 4};
constexpr uint16_t kSizes[] = {1, 2, 7, 300};

// The room of the byte reads that cut nothing: every value a text holds is no longer than the
// text, and the escape decoder's widest steps ask for 256 bytes of room beyond their output, so
// with the text's length and 256 bytes more every decode takes the steps it takes with room
// without end. At most 2,048 bytes, where a longer value is cut. Set for each input: a larger
// output would only be zero-filled, marked, scanned and hashed to no purpose.
uint16_t g_wholeRoom = 2048;
// The largest output of the digit-coded text reads: the 1,023 digits their scratch holds decode
// to 341 bytes, and the plain form reads with the room above; 1,100 bytes at most.
uint16_t g_wideText = 1100;

// Opens the item search for a comparison with its plain definition.
class Probe : public CQdCommon {
 public:
  using CQdCommon::CQdCommon;
  using CQdCommon::FindFieldByIndex;
  void SearchPlainly() { TEST_SearchPlainly(); }
};

// FNV-1a over every result and output of one run, to compare the two runs: four lanes, each
// taking every fourth word of a long output, so that the multiplications of a step do not wait
// for one another (the outputs noted are up to 2 KiB each); the rest goes to the first lane.
constexpr int kLanes = 4;
uint64_t g_digest[kLanes];
VZ_FUZZ_UNTRACED_SCAN void Note(const void* data, size_t n) {
  constexpr uint64_t kPrime = 1099511628211ull;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint64_t h[kLanes];  // in registers: the bytes noted could alias the digest
  std::memcpy(h, g_digest, sizeof h);
  size_t i = 0;
  for (; i + 8 * kLanes <= n; i += 8 * kLanes) {
    for (int lane = 0; lane < kLanes; ++lane) {
      uint64_t word = 0;
      std::memcpy(&word, p + i + 8 * lane, 8);
      h[lane] = (h[lane] ^ word) * kPrime;
    }
  }
  for (; i + 8 <= n; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, p + i, 8);
    h[0] = (h[0] ^ word) * kPrime;
  }
  for (; i < n; ++i) h[0] = (h[0] ^ p[i]) * kPrime;
  std::memcpy(g_digest, h, sizeof h);
}
// One result: a step of the first lane, inline (the results are many, the callers untraced).
inline void NoteValue(int64_t v) {
  g_digest[0] = (g_digest[0] ^ static_cast<uint64_t>(v)) * 1099511628211ull;
}

constexpr uint16_t kSearchColumns = 41;

// The item search by its definition, byte by byte, for columns 0 to 40 in one pass: an item runs
// from p to its "|", the line's end (a carriage return or a zero byte) or the bound length, and
// the next column's item starts behind its "|". An item closed by a carriage return is not
// found, nor is any column after an item not closed by "|". Returns how many columns were found.
VZ_FUZZ_UNTRACED_SCAN uint16_t FindItems(const char* text, uint32_t limit, uint32_t p,
                                         uint32_t* starts, uint32_t* ends) {
  if (p > limit) return 0;
  uint16_t found = 0;
  while (found < kSearchColumns) {
    uint32_t q = p;
    while (q < limit && text[q] != '|' && text[q] != '\r' && text[q] != '\0') ++q;
    if (q < limit && text[q] == '\r') break;
    starts[found] = p;
    ends[found] = q;
    ++found;
    if (q >= limit || text[q] != '|') break;
    p = q + 1;
  }
  return found;
}

// The search of the message against its definition, from offset, for columns 0 to 40.
VZ_FUZZ_UNTRACED void CheckItemSearch(Probe& m, const char* text, uint32_t limit, uint32_t offset) {
  uint32_t starts[kSearchColumns], ends[kSearchColumns];
  const uint16_t found = FindItems(text, limit, offset, starts, ends);
  for (uint16_t column = 0; column < kSearchColumns; ++column) {
    uint32_t start = 0, end = 0;
    const bool want = column < found;
    VZ_FUZZ_CHECK(m.FindFieldByIndex(column, &start, &end, offset, 0) == (want ? 1 : 0));
    if (want) VZ_FUZZ_CHECK(start == starts[column] && end == ends[column]);
  }
}

constexpr unsigned char kMark = 0x5A;

// The outputs' blocks, kept for reuse across reads and inputs. Each is still a heap block of
// exactly its size, so a write one byte past it is caught; but a fresh block for every read cost
// more than the read under AddressSanitizer (the allocation's stack record, the quarantine, pages
// never touched before). Outputs of one size alive at once take a block each. An input allocates
// no more than it frees, once the pool holds its blocks (more, and libFuzzer looks for leaks).
class BlockPool {
 public:
  struct Block {
    explicit Block(size_t n) : bytes(n) {}
    ExactBytes bytes;
    Block* next = nullptr;
  };

  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool() {
    for (size_t n = 0; n < kSizes; ++n) Drop(n);
  }
  VZ_FUZZ_UNTRACED Block* Take(size_t n) {
    VZ_FUZZ_CHECK(n < kSizes);
    Block* block = spare_[n];
    if (!block) return new Block(n);
    spare_[n] = block->next;
    return block;
  }
  VZ_FUZZ_UNTRACED void Give(Block* block) {
    block->next = spare_[block->bytes.size()];
    spare_[block->bytes.size()] = block;
  }
  // Frees the spare blocks of size n, a size the next inputs will not ask for.
  VZ_FUZZ_UNTRACED void Drop(size_t n) {
    while (Block* block = spare_[n]) {
      spare_[n] = block->next;
      delete block;
    }
  }

 private:
  static constexpr size_t kSizes = 8194;
  Block* spare_[kSizes] = {};  // by size
};
BlockPool g_blocks;

// An output of exactly n bytes from the pool, its contents whatever the last user left.
class Output {
 public:
  explicit Output(size_t n) : m_block(g_blocks.Take(n)) {}
  ~Output() { g_blocks.Give(m_block); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  unsigned char* data() { return m_block->bytes.data(); }
  char* chars() { return m_block->bytes.chars(); }
  size_t size() const { return m_block->bytes.size(); }

 private:
  BlockPool::Block* m_block;
};

// The marker fill, a loop of the target's own rather than a call of memset, which
// AddressSanitizer checks against the shadow of the range before filling it: a cost the size of
// the fill itself for the short outputs here.
#if defined(__clang__)
#define VZ_OWN_FILL __attribute__((no_builtin("memset")))
#else
#define VZ_OWN_FILL
#endif
VZ_FUZZ_UNTRACED_SCAN VZ_OWN_FILL void Mark(unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = kMark;
}

// An output pre-filled with the marker, so that what a read leaves in it shows.
struct MarkedBytes : Output {
  explicit MarkedBytes(size_t n) : Output(n) { Mark(data(), n); }
};

// The scans below are loops of the target's own over its own blocks rather than calls of memchr
// and memcmp, which AddressSanitizer checks against the shadow of their ranges before running
// them: a cost the size of the scan itself for the outputs here.

// Whether p[0, n) holds a zero byte.
VZ_FUZZ_UNTRACED_SCAN bool HasZero(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == '\0') return true;
  }
  return false;
}

// A text read: null, or the output itself holding a text shorter than size.
VZ_FUZZ_UNTRACED void CheckText(const char* got, Output& out, uint16_t size) {
  NoteValue(got != nullptr);
  Note(out.data(), out.size());
  if (!got) return;
  VZ_FUZZ_CHECK(got == out.chars());
  VZ_FUZZ_CHECK(HasZero(got, size));
}

// Whether p[from, to) holds v alone, eight bytes a step.
VZ_FUZZ_UNTRACED_SCAN bool AllAre(const unsigned char* p, size_t from, size_t to, unsigned char v) {
  const uint64_t eight = 0x0101010101010101ull * v;
  size_t i = from;
  for (; i + 8 <= to; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, p + i, 8);
    if (word != eight) return false;
  }
  for (; i < to; ++i) {
    if (p[i] != v) return false;
  }
  return true;
}

// A refused read leaves its output empty: a text read its first size - 1 bytes zero (its first
// byte at least), a byte read its capacity. A field-number read of a field that is not in the
// structure refuses before the fill (absent): then nothing but a text's first byte is written.
VZ_FUZZ_UNTRACED void CheckRefusedText(const char* got, Output& out, uint16_t size, bool absent) {
  if (got || size == 0) return;
  const size_t zeroed = size > 1 ? size - 1u : 1u;
  if (absent) {
    VZ_FUZZ_CHECK(out.data()[0] == 0 && AllAre(out.data(), 1, size, kMark));
    return;
  }
  VZ_FUZZ_CHECK(AllAre(out.data(), 0, zeroed, 0));
  VZ_FUZZ_CHECK(AllAre(out.data(), zeroed, size, kMark));
}

VZ_FUZZ_UNTRACED void CheckRefusedBytes(int read, Output& out, uint16_t capacity, bool absent) {
  if (read) return;
  VZ_FUZZ_CHECK(AllAre(out.data(), 0, capacity, absent ? kMark : 0));
}

VZ_FUZZ_UNTRACED bool InStruct(const tagQDSTRUCT_INFO* info, uint16_t id) {
  if (!info || !info->pwFieldID) return false;
  for (uint16_t i = 0; i < info->wFieldNum; ++i) {
    if (info->pwFieldID[i] == id) return true;
  }
  return false;
}

// Every read of one item of the line at lineOffset, by column.
VZ_FUZZ_UNTRACED void ReadColumn(CQdCommon& m, uint16_t column, uint32_t lineOffset, int mapping) {
  for (uint16_t size : kSizes) {
    for (int coded = 0; coded < 2; ++coded) {
      MarkedBytes text(size);
      char* got = m.GetItemValueWithMapper(column, text.chars(), size, coded, lineOffset, mapping);
      CheckText(got, text, size);
      CheckRefusedText(got, text, size, false);
      // The same value as bytes, cut to size - 1.
      MarkedBytes bytes(size - 1u);
      uint16_t length = 0xBEEF;
      int r = m.GetItemBinaryValueWithMapper(column, static_cast<uint16_t>(size - 1), bytes.data(),
                                             &length, coded, coded, lineOffset, mapping);
      CheckRefusedBytes(r, bytes, static_cast<uint16_t>(size - 1), false);
      NoteValue(r);
      NoteValue(length);
      Note(bytes.data(), bytes.size());
      if (size > 1) VZ_FUZZ_CHECK((got != nullptr) == (r == 1));
      if (got && r) {
        VZ_FUZZ_CHECK(length < size && got[length] == '\0');
        VZ_FUZZ_CHECK(SameBytes(got, bytes.data(), length));
      }
    }
  }
  for (int flags = 0; flags < 4; ++flags) {
    for (uint16_t capacity : {uint16_t(0), uint16_t(3), g_wholeRoom}) {
      MarkedBytes bytes(capacity);
      uint16_t length = 0xBEEF;
      int r = m.GetItemBinaryValueWithMapper(column, capacity, bytes.data(), &length, flags & 1,
                                             flags >> 1, lineOffset, mapping);
      VZ_FUZZ_CHECK(r == 0 || r == 1);
      CheckRefusedBytes(r, bytes, capacity, false);
      NoteValue(r);
      NoteValue(length);
      Note(bytes.data(), bytes.size());
      if (r) VZ_FUZZ_CHECK(length <= capacity);
      if (!r) VZ_FUZZ_CHECK(length == 0xBEEF);
    }
  }
  int32_t number = m.GetItemLongValue(column, lineOffset);
  uint8_t flag = m.GetItemFlagValue(column, lineOffset);
  NoteValue(number);
  NoteValue(flag);
  Output scratch(260);
  if (!m.GetItemValue(column, scratch.chars(), 260, 0, lineOffset)) {
    VZ_FUZZ_CHECK(number == -1 && flag == 255);
  }
}

// A reader's loop over a line: every column in order, as text (output sizes on both sides of
// 16 and 64 bytes), as bytes (one byte less of room) and as a number, without mapping
// arguments, the way the usual read of an answer goes: on the current line, or at the line's
// offset. Each kind of read comes first on some columns, where it may take the short way.
VZ_FUZZ_UNTRACED void ReadLineInOrder(CQdCommon& m, uint16_t columns, uint32_t lineOffset) {
  // Within the first seven columns: text first at sizes 16 and 17, bytes first with 15 and
  // 299 bytes of room, numbers first.
  static constexpr uint16_t kOrderSizes[] = {17, 16, 65, 16, 300, 66};
  for (uint16_t column = 0; column < columns; ++column) {
    const uint16_t size = kOrderSizes[column % 6];
    const int first = column % 3;  // 0 text, 1 bytes, 2 number
    int32_t number = 0;
    if (first == 2) number = m.GetItemLongValue(column, lineOffset);
    MarkedBytes bytes(size - 1u);
    uint16_t length = 0xBEEF;
    int r = 0;
    const auto readBytes = [&] {
      r = m.GetItemBinaryValue(column, static_cast<uint16_t>(size - 1), bytes.data(), &length, 0, 0,
                               lineOffset);
    };
    if (first == 1) readBytes();
    MarkedBytes text(size);
    char* got = m.GetItemValue(column, text.chars(), size, 0, lineOffset);
    CheckText(got, text, size);
    CheckRefusedText(got, text, size, false);
    if (first != 1) readBytes();
    CheckRefusedBytes(r, bytes, static_cast<uint16_t>(size - 1), false);
    VZ_FUZZ_CHECK((got != nullptr) == (r == 1));
    NoteValue(r);
    NoteValue(length);
    Note(bytes.data(), bytes.size());
    if (first != 2) number = m.GetItemLongValue(column, lineOffset);
    NoteValue(number);
  }
}

VZ_FUZZ_UNTRACED void ReadCurrentLineById(CQdCommon& m, CQdDict2* dict) {
  const tagQDSTRUCT_INFO* info = m.GetStructInfo();
  // The field numbers 999 and 0, then the structure's own.
  const uint32_t ids = 2u + (info ? info->wFieldNum : 0u);
  for (uint32_t k = 0; k < ids; ++k) {
    const uint16_t id = k == 0 ? 999 : k == 1 ? 0 : info->pwFieldID[k - 2];
    const bool absent = !InStruct(info, id);
    for (uint16_t size : {uint16_t(1), uint16_t(300)}) {
      for (int coded = 0; coded < 2; ++coded) {
        MarkedBytes text(size);
        char* got = m.GetItemValueFromID(id, text.chars(), size, coded);
        CheckText(got, text, size);
        CheckRefusedText(got, text, size, absent);
      }
      MarkedBytes digits(size);
      CheckText(m.GetItemValueFromID4X(id, digits.chars(), size, 1), digits, size);
      MarkedBytes bytes(size);
      uint16_t length = 0;
      const int r = m.GetItemBinaryValueFromID(id, size, bytes.data(), &length, 1, 1);
      if (r) VZ_FUZZ_CHECK(length <= size);
      CheckRefusedBytes(r, bytes, size, absent);
      NoteValue(r);
      NoteValue(length);
      Note(bytes.data(), bytes.size());
    }
    NoteValue(m.GetItemLongValueFromID(id));
    NoteValue(m.GetItemFlagValueFromID(id));
  }
  for (uint16_t column = 0; column < 3; ++column) {
    for (uint16_t size : {uint16_t(1), uint16_t(4), g_wideText}) {
      MarkedBytes text(size);
      CheckText(m.GetItemValue4X(column, text.chars(), size, 1), text, size);
      MarkedBytes plain(size);
      char* got = m.GetItemValue4X(column, plain.chars(), size, 0);
      CheckText(got, plain, size);
      CheckRefusedText(got, plain, size, false);
    }
  }

  // A nested message of the current line, read into an object bound to the same dictionary.
  CQdCommon nested(dict);
  if (m.GetItemQdCommonValue(&nested) == 1) {
    VZ_FUZZ_CHECK(nested.GetBufferAddress() != nullptr);
    uint16_t lines = nested.GetLineCount();
    for (uint16_t line = 0; line <= lines && line < 4; ++line) {
      uint32_t offset = nested.GetLineOffset(line);
      for (uint16_t column = 0; column < 3; ++column) ReadColumn(nested, column, offset, 1);
    }
    m.FreeQdCommonValue(&nested);
    VZ_FUZZ_CHECK(nested.GetMaxBufferLen() == 0 && nested.GetBufferAddress() == nullptr);
  } else {
    // A refused nested read leaves the object as it was: bound to nothing.
    VZ_FUZZ_CHECK(nested.GetBufferAddress() == nullptr);
  }
}

// The shape check of the bytes against the structure, and its promise: a text it takes reads
// whole, each item of each line as the bytes of its value (the dictionary's column order) and
// the header's texts; its refusal is one terminated line, cut to a short buffer.
VZ_FUZZ_UNTRACED void CheckShape(CQdDict2* dict, uint16_t structID, ExactBytes& buffer) {
  const tagQDSTRUCT_INFO* structure = dict ? dict->GetStructInfoNoMapping(structID) : nullptr;
  if (structure == nullptr) return;
  const uint32_t length = static_cast<uint32_t>(buffer.size());
  const bool answer = structID % 2 == 1;
  const vz::MessageShape shape =
      vz::CheckMessageShape(buffer.chars(), length, *structure,
                            answer ? vz::MessageKind::kAnswer : vz::MessageKind::kRequest);
  Output line(12);
  const uint32_t needed = vz::DescribeMessageShape(shape, buffer.chars(), length, line.chars(), 12);
  VZ_FUZZ_CHECK(HasZero(line.chars(), 12));
  VZ_FUZZ_CHECK((needed == 0) == (shape.fault == vz::ShapeFault::kNone));
  if (shape.fault != vz::ShapeFault::kNone) return;

  CQdCommon m(dict);
  VZ_FUZZ_CHECK((answer ? m.CreateStructToRead(structID, buffer.chars(), length)
                        : m.CreateStruct(structID, buffer.chars(), length)) == 0);
  // Room for every value whole (none is longer than the text), and no more: the read fills it.
  static unsigned char value[8192 + 256];
  const uint16_t room = static_cast<uint16_t>(length + 256);
  for (uint32_t k = 0; k < shape.lines; ++k) {
    const uint32_t offset = m.GetLineOffset(static_cast<uint16_t>(k));
    VZ_FUZZ_CHECK(offset != 0xFFFFFFFF);
    const uint16_t items = answer && k == 0 ? 5 : structure->wFieldNum;
    for (uint16_t column = 0; column < items; ++column) {
      uint16_t got = 0;
      VZ_FUZZ_CHECK(m.GetItemBinaryValueWithMapper(column, room, value, &got, 0, 0, offset, 0) ==
                    1);
    }
  }
  if (!answer) return;
  static char text[8192 + 257];
  VZ_FUZZ_CHECK(m.GetErrmsg(text, room + 1u) && m.GetCookies(text, room + 1u) &&
                m.GetNextPageId(text, room + 1u));
}

// The sizes above for a text of length bytes. The pool's blocks of the sizes left are freed.
void SizeOutputs(uint32_t length) {
  const uint16_t room = static_cast<uint16_t>(length + 256 < 2048 ? length + 256 : 2048);
  const uint16_t wide = room + 1u < 343u ? 343u : room + 1u < 1100u ? room + 1u : 1100u;
  if (room != g_wholeRoom) g_blocks.Drop(g_wholeRoom);
  if (wide != g_wideText) g_blocks.Drop(g_wideText);
  g_wholeRoom = room;
  g_wideText = wide;
}

VZ_FUZZ_UNTRACED void ReadAll(const uint8_t* data, size_t size, bool plain) {
  const uint8_t options = data[0];
  const unsigned char* text = data + 1;
  const size_t n = size - 1;

  CQdDict2* dict = nullptr;
  switch (options & 3) {
    case 0:
      dict = &fuzzdict::Plain();
      break;
    case 1:
      dict = &fuzzdict::Mapped();
      break;
    case 2:
      dict = nullptr;
      break;  // CreateNoDict
    default:
      dict = &fuzzdict::Plain();
      break;
  }
  const bool terminate = (options & 4) != 0;
  const uint16_t structID = ((options & 3) == 3 ? kExampleStructs : kStructs)[(options >> 3) & 7];
  const int mapping = (options >> 6) & 1;

  // The received bytes, exactly: a read one byte past the bound length is caught.
  ExactBytes buffer(n + (terminate ? 1 : 0));
  if (n) std::memcpy(buffer.data(), text, n);
  if (terminate) buffer.data()[n] = 0;
  const uint32_t length = static_cast<uint32_t>(buffer.size());
  SizeOutputs(length);

  if (!plain) CheckShape(dict, structID, buffer);

  CQdCache cache;
  Probe m(dict, &cache);
  if (plain) m.SearchPlainly();
  long bound = dict ? m.CreateStructToRead(structID, buffer.chars(), length)
                    : m.CreateNoDict(buffer.chars(), length);
  if (length == 0) {
    VZ_FUZZ_CHECK(bound == -1);
    return;
  }
  if (bound != 0) return;

  // The header, read from line 0 whatever the current line is.
  m.GetReturnNo();
  m.GetTotalReturn();
  for (uint16_t s : kSizes) {
    for (int column = 0; column < 3; ++column) {
      MarkedBytes out(s);
      char* got = column == 0   ? m.GetErrmsg(out.chars(), s)
                  : column == 1 ? m.GetCookies(out.chars(), s)
                                : m.GetNextPageId(out.chars(), s);
      CheckText(got, out, s);
      CheckRefusedText(got, out, s, false);
    }
  }
  m.ExtractCookiesField();

  // Lines: offsets inside the bound length and rising, MoveToLine agreeing with them.
  const uint16_t count = m.GetLineCount();
  uint32_t previous = 0;
  for (uint32_t line = 0; line <= uint32_t(count) + 2 && line < 40; ++line) {
    uint32_t offset = m.GetLineOffset(static_cast<uint16_t>(line));
    char* address = m.GetLineAddress(static_cast<uint16_t>(line));
    if (offset == 0xFFFFFFFF) {
      VZ_FUZZ_CHECK(address == nullptr && line > count);
      VZ_FUZZ_CHECK(m.MoveToLine(static_cast<uint16_t>(line)) == 0);
      continue;
    }
    VZ_FUZZ_CHECK(offset <= length && (line == 0 || offset > previous));
    VZ_FUZZ_CHECK(address == buffer.chars() + offset);
    VZ_FUZZ_CHECK(m.MoveToLine(static_cast<uint16_t>(line)) == 1);
    previous = offset;
  }
  char* content = m.GetContentAddress();
  uint32_t contentLen = m.GetContentLen();
  if (content) {
    VZ_FUZZ_CHECK(content >= buffer.chars() && content <= buffer.chars() + length);
    VZ_FUZZ_CHECK(uint64_t(content - buffer.chars()) + contentLen <= length);
  } else {
    VZ_FUZZ_CHECK(contentLen == 0);
  }

  // Every line: every column by its offset, then by field number on the current line.
  const long fields = m.GetFieldNum();
  const uint16_t columns = static_cast<uint16_t>((fields > 0 ? fields : 3) + 2);
  VZ_FUZZ_CHECK(m.MoveToLine(0) == 1);
  for (uint16_t line = 0; line < 12; ++line) {
    uint32_t offset = m.GetLineOffset(line);
    if (offset != 0xFFFFFFFF) CheckItemSearch(m, buffer.chars(), length, offset);
    for (uint16_t column = 0; column < columns && column < 10; ++column) {
      ReadColumn(m, column, offset, mapping);
    }
    ReadCurrentLineById(m, dict);
    ReadLineInOrder(m, columns, CQdCommon::kCurrentLine);
    if (offset != 0xFFFFFFFF) ReadLineInOrder(m, columns, offset);
    m.ExtractCacheField();
    if (!m.MoveNext()) break;
  }

  // The item search from sixteen places spread over the text, line starts or not.
  for (uint32_t offset = 0; offset < length; offset += length / 16 + 1) {
    CheckItemSearch(m, buffer.chars(), length, offset);
  }

  // Line offsets that are no line start: inside an item, at and past the bound length.
  for (uint32_t offset : {length / 2, length - 1, length, length + 1, 0xFFFFFFFEu}) {
    CheckItemSearch(m, buffer.chars(), length, offset);
    ReadColumn(m, 0, offset, 0);
    ReadColumn(m, 1, offset, mapping);
  }

  VZ_FUZZ_CHECK(SameBytes(buffer.data(), text, n));  // reads never write the buffer
}

}  // namespace

extern "C" VZ_FUZZ_UNTRACED int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  uint64_t digests[2][kLanes];
  for (int plain = 0; plain < 2; ++plain) {
    for (uint64_t& lane : g_digest) lane = 14695981039346656037ull;
    ReadAll(data, size, plain == 1);
    std::memcpy(digests[plain], g_digest, sizeof g_digest);
  }
  VZ_FUZZ_CHECK(std::memcmp(digests[0], digests[1], sizeof digests[0]) == 0);
  return 0;
}
