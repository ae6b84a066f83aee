// The coded stages are not built yet: every coded write is refused with the code of its stage
// and every coded read fails, so no item ever carries a form its reader could not undo.
#include "common/CodedValue.h"

uint32_t EncipherItemValue(const unsigned char*, uint32_t, Scratch&, const unsigned char**,
                           uint32_t*) {
  return kQdErrCipher;
}

uint32_t Base64EncodeItemValue(const unsigned char*, uint32_t, Scratch&, const unsigned char**,
                               uint32_t*) {
  return kQdErrBase64;
}

int Base64DecodeItemValue(const unsigned char*, uint32_t, Scratch&, const unsigned char**,
                          uint32_t*) {
  return 0;
}

int DecipherItemValue(const unsigned char*, uint32_t, Scratch&, const unsigned char**, uint32_t*) {
  return 0;
}
