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
//
// One result convention for all four stages: 0 when the stage is done, otherwise the message
// error code (common/MessageErrors.h) that names the failure, with *out and *outLength left as
// they were. A writer records the code as its fatal error; a reader only refuses the item, for
// reading sets no error code.
#pragma once

#include <cstdint>

#include "codec/Scratch.h"
#include "common/MessageErrors.h"

namespace vz {

// Writing, first coded stage. Builds the enciphered block of value[0, length): the length as
// 2 bytes little-endian, the value, fill up to a multiple of 8 bytes; enciphered in place with
// the library cipher. Fails with kQdErrCipher when the cipher refuses or the value is too long
// for a block, kQdErrNoScratch when no room can be had.
uint32_t EncipherItemValue(const unsigned char* value, uint32_t length, Scratch& scratch,
                           const unsigned char** out, uint32_t* outLength);

// Writing, second coded stage. The Base64 text of value[0, length), without terminator; the
// caller skips the stage for an empty value. Fails with kQdErrBase64 when the code refuses (too
// long an input among others), kQdErrNoScratch when no room can be had.
uint32_t Base64EncodeItemValue(const unsigned char* value, uint32_t length, Scratch& scratch,
                               const unsigned char** out, uint32_t* outLength);

// Reading, the Base64 stage undone: the bytes of the Base64 text text[0, length). Fails with
// kQdErrBase64 for text that is no Base64, kQdErrNoScratch when no room can be had.
uint32_t Base64DecodeItemValue(const unsigned char* text, uint32_t length, Scratch& scratch,
                               const unsigned char** out, uint32_t* outLength);

// Reading, the enciphered stage undone: deciphers block[0, length) in scratch and points *out at
// the value it carries. Fails with kQdErrCipher when length is 0 or no multiple of 8, the
// cipher refuses or the stored length exceeds the block, kQdErrNoScratch when no room can be
// had.
uint32_t DecipherItemValue(const unsigned char* block, uint32_t length, Scratch& scratch,
                           const unsigned char** out, uint32_t* outLength);

}  // namespace vz
