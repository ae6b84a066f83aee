// The escape code of item text. Any byte string becomes text free of the bytes that structure
// a common message: no '|', no byte 0x00 to 0x0F (so no CR, LF or zero). Each of the 18 unsafe
// bytes is written as a backslash and one escape letter; every other byte stands for itself.
// Internal to the library; the tables are built once at load and only read afterwards.
#pragma once

#include <cstdint>

namespace vz {

// The definition of the code: the character that begins every pair, the letters of the bytes
// 0x00 to 0x0F, and the two further escaped bytes with theirs. The tables below are built from
// it at load; the short forms (codec/EscapeShort.h) are compiled from it.
constexpr char kEscapeMark = '\\';
constexpr char kLowLetters[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                  '8', 't', 'n', 'b', 'c', 'r', 'e', 'f'};
constexpr unsigned char kEscapedMarks[2] = {0x5C, 0x7C};  // the backslash and "|"
constexpr char kMarkLetters[2] = {'\\', 's'};

extern unsigned char g_EscapeTable[256];    // byte -> escape letter, 0xFF when written as itself
extern unsigned char g_UnescapeTable[256];  // escape letter -> byte, 0xFF when no escape letter

// Builds both tables, and the vector form's view of them when the processor has one. Always
// returns 1. Runs first at library load.
int InitEscapeTables();

// The vector level (codec/VectorLevel.h) both functions use; lowering it selects the portable
// form, which gives the same bytes. For tests and benchmarks; not while other threads code.
void SetEscapeVectorLevel(int level);
int GetEscapeVectorLevel();

// Encodes srcLen bytes of src into dst and terminates it with a zero byte. dstSize counts the
// terminator. Returns the characters written (without the terminator), or -1 when the text and
// its terminator do not fit; dst is then undefined (nothing is written past dstSize). On success
// nothing is written past the terminator.
// A dst of 2 * srcLen + 1 bytes always fits.
int EscapeEncode(const unsigned char* src, uint32_t srcLen, char* dst, int32_t dstSize);

// Decodes srcLen bytes of escaped text (no terminator needed, none written). Returns the bytes
// written, 0 when srcLen <= 0, or -1 on overflow, a lone trailing backslash, or a backslash
// followed by anything but an escape letter. Raw bytes other than a backslash pass unchanged.
// On success nothing is written past the bytes counted. On -1 the bytes decoded before the
// refusal stay at the start of dst (their count is not returned) and nothing else is left
// written: where the vector form stored wider than that, those bytes are zero again, so dst
// never keeps raw escaped text. Nothing is written past dstSize.
int EscapeDecode(const char* src, int32_t srcLen, unsigned char* dst, int32_t dstSize);

}  // namespace vz
