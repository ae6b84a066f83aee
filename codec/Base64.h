// Base64 of RFC 4648 (alphabet A-Z a-z 0-9 + /, pad "="), as one unbroken run of characters:
// no line breaks are written or accepted. Internal to the library; the decode table is built
// once at load and only read afterwards, so both functions may run on any thread.
#pragma once

#include <cstdint>

namespace vz {

// Character -> its 6-bit value, or 64 for every character outside the alphabet ("=" and the
// zero byte included).
extern unsigned char g_Base64DecodeTable[256];

// Builds g_Base64DecodeTable and picks the vector form the processor supports. Always returns
// 1. Runs at library load, after the escape tables.
int InitBase64Table();

// The vector level (codec/VectorLevel.h) both functions use; lowering it selects the portable
// form, which gives the same bytes. For tests and benchmarks; not while other threads code.
void SetBase64VectorLevel(int level);
int GetBase64VectorLevel();

// Encodes srcLen bytes of src into dst and terminates it with a zero byte; dstSize counts the
// terminator. Returns the characters written (4 * ceil(srcLen / 3)), or -1 when the text and its
// terminator do not fit (dst is then undefined; nothing is written past dstSize).
// A dst of 4 * ceil(srcLen / 3) + 1 bytes always fits.
int Base64Encode(const unsigned char* src, uint32_t srcLen, char* dst, int32_t dstSize);

// Decodes srcLen characters of src into dst (no terminator written). Each group of four is
// decoded by itself, so a padded group does not end the text: "YQ==YWI=" gives "aab". The fill
// bits of a short group are ignored ("YT==" gives "a").
// Returns the bytes written, 0 when srcLen <= 0, or -1 (bytes already written stay in dst) when
//  - srcLen is not a multiple of 4 (refused before anything is written),
//  - a group holds a character outside the alphabet (the zero byte included),
//  - a group holds "=" anywhere but in its last place or its last two places,
//  - a group would not fit in dstSize.
// Never reads beyond srcLen characters.
int Base64Decode(const char* src, int32_t srcLen, unsigned char* dst, int32_t dstSize);

}  // namespace vz
