// The digit code of the 4X operations of CQdCommon: each byte of a text becomes three decimal
// digit characters, so any text travels as digits only (which the escape code leaves alone).
// Internal; CQdCommon::ConvertString and CQdCommon::UnconvertString are these two.
#pragma once

#include <cstdint>

namespace vz {

// The offsets added, modulo 10, to the hundreds, tens and units digit of every byte. They are
// part of the wire format: every program that exchanges digit-coded items must use these same
// three values, so they never change.
constexpr unsigned char kDigitCodeOffsets[3] = {7, 3, 5};

// Writes the digit code of the zero-terminated text into out and terminates it. At most
// size - 1 digits are written: a size of 3k + 1 holds exactly k bytes of the text, any other
// size may cut the last byte after its first or second digit. A null text gives the empty
// text. Nothing at all is written through a null out or into a size of 0. Returns out.
char* DigitCodeConvert(const char* text, char* out, uint16_t size);

// Decodes zero-terminated digits into out, three digits a byte, and terminates it; at most
// size - 1 bytes are written. A last group of fewer than three digits is ignored: it was cut
// by a short output on the writer's side and stands for no whole byte. A character that is no
// digit yields some byte value without harm. Null digits give the empty text; nothing is
// written through a null out or into a size of 0. Returns out.
char* DigitCodeUnconvert(const char* digits, char* out, uint16_t size);

}  // namespace vz
