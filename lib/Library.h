// Load-time initialisation and the library-wide values it sets. Internal.
#pragma once

#include <cstdint>

namespace vz {

// Length of the line separator "\r\n" of the common message: 2 from load on.
extern uint16_t g_LineSeparatorLength;

// Runs the load-time steps, in this order and nothing else: the escape tables, the Base64
// decode table, g_LineSeparatorLength, and the keyed g_LibraryCipher. Called from the load
// notice (DllMain on Windows, an ELF constructor on Linux and in the test programs).
void LibraryAttach();

// Runs at unload; nothing is written anywhere.
void LibraryDetach();

}  // namespace vz
