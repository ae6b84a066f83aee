#include "lib/Library.h"

#include "codec/Base64.h"
#include "codec/Blowfish.h"
#include "codec/Escape.h"

namespace vz {

uint16_t g_LineSeparatorLength = 0;

void LibraryAttach() {
  InitEscapeTables();
  InitBase64Table();
  g_LineSeparatorLength = 2;  // strlen("\r\n")
  InitLibraryCipher();
}

// The teardown of the load-time values: the cipher context holds no outside resources and the
// tables are plain arrays, so nothing is released and nothing is written back.
void LibraryDetach() {}

}  // namespace vz
