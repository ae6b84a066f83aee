// The coded stages of an item value, between the caller's bytes and the escape code that every
// item gets. Internal to the common message.
//
// Writing applies, in this order: the enciphered block (encipher flag), the Base64 text (Base64
// flag), then the escape code. Reading undoes them in reverse: the escape code, the Base64 text,
// the enciphered block. CQdCommon runs the order; these functions are the two coded stages in
// each direction. A reader must use the writer's flags: an item carries no mark of its form.
//
// Every stage reads length bytes of its input and writes its result into the Scratch it is
// given (taking room there, so no stack array grows with the value), then points *out into
// that room and stores the result's length in *outLength. The input may itself lie in an
// earlier stage's Scratch; each stage gets a Scratch of its own.
#pragma once

#include <cstdint>

#include "codec/Scratch.h"
#include "common/MessageErrors.h"

namespace vz {

// Writing, first coded stage. Builds the enciphered block of value[0, length): the length as
// 2 bytes little-endian, the value, fill up to a multiple of 8 bytes; enciphered in place with
// the library cipher. Returns 0 on success, otherwise the fatal code for the caller to record:
// kQdErrCipher (2) when the cipher refuses or the value is too long for a block,
// kQdErrNoScratch (5) when no room can be had.
uint32_t EncipherItemValue(const unsigned char* value, uint32_t length, Scratch& scratch,
                           const unsigned char** out, uint32_t* outLength);

// Writing, second coded stage. The Base64 text of value[0, length), without terminator; the
// caller skips the stage for an empty value. Returns 0, or kQdErrBase64 (3) when the code
// refuses (too long an input among others), kQdErrNoScratch (5) when no room can be had.
uint32_t Base64EncodeItemValue(const unsigned char* value, uint32_t length, Scratch& scratch,
                               const unsigned char** out, uint32_t* outLength);

// Reading, the Base64 stage undone: the bytes of the Base64 text text[0, length). Returns 1,
// or 0 for text that is no Base64 or when no room can be had. Sets no error code.
int Base64DecodeItemValue(const unsigned char* text, uint32_t length, Scratch& scratch,
                          const unsigned char** out, uint32_t* outLength);

// Reading, the enciphered stage undone: deciphers block[0, length) in scratch and points *out at
// the value it carries. Returns 1, or 0 when length is 0 or no multiple of 8, the cipher
// refuses, the stored length exceeds the block, or no room can be had.
int DecipherItemValue(const unsigned char* block, uint32_t length, Scratch& scratch,
                      const unsigned char** out, uint32_t* outLength);

}  // namespace vz
