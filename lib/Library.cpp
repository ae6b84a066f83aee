#include "lib/Library.h"

#include "codec/Escape.h"

uint16_t g_LineSeparatorLength = 0;

void LibraryAttach() {
  InitEscapeTables();
  // Step 2 (the Base64 decode table) and step 4 (the keyed library cipher) join here.
  g_LineSeparatorLength = 2;  // strlen("\r\n")
}

void LibraryDetach() {}
