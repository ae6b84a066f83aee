// The error codes of the common message and the texts the error header carries. Internal.
//
// Fatal codes are recorded in CQdCommon::lastFatalError and stay until the message is bound
// or emptied again; common codes in lastCommonError, blocking nothing. The texts are GBK bytes
// and travel as they are: peers compare them.
#pragma once

#include <cstdint>

namespace vz {

enum : uint32_t {
  kQdErrBufferOverflow = 1,  // the text would not fit into the buffer
  kQdErrCipher = 2,          // the cipher refused a value
  kQdErrBase64 = 3,          // the Base64 code refused a value
  kQdErrEscape = 4,          // an escaped value does not fit into the rest of the buffer
  kQdErrNoScratch = 5,       // no scratch space for a coded value
  kQdErrTooLong = 6,         // a text of 65535 characters or more
  kQdErrReturnOverflow = 7,  // the return header does not fit into the buffer
  kQdErrNoField = 600,       // SetItem: no structure selected, or the field is not in it
  kQdErrNoItem = 601,        // SetItem: the line at linePos has no such item
};

// The message of a fatal code; any code without its own text gives the text of "other fatal
// error". Never null.
const char* QdFatalErrorMessage(uint32_t code);

// The message field of a return header whose message could not be escaped.
extern const char kQdEscapeFailureMessage[];

}  // namespace vz
