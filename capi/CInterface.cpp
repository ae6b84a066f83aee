// The entry points of the C interface that belong to no handle: the status texts and the
// versions.
#include "capi/CInterface.h"

#include <cstring>

#include "codec/Blowfish.h"
#include "lib/Frame.h"

#ifndef VZ_RELEASE_MAJOR
#error "VZ_RELEASE_MAJOR, VZ_RELEASE_MINOR and VZ_RELEASE_PATCH come from the build"
#endif

namespace capi = vz::capi;
using capi::Guarded;

// ---- status and version ----

const char* VZ_CALL vz_status_text(int status) {
  switch (status) {
    case VZ_OK:
      return "VZ_OK: success";
    case VZ_E_ARGUMENT:
      return "VZ_E_ARGUMENT: a required pointer is NULL, or a size or length is out of range";
    case VZ_E_NOMEM:
      return "VZ_E_NOMEM: memory could not be had";
    case VZ_E_NOT_FOUND:
      return "VZ_E_NOT_FOUND: no such structure, field, column, line, cache entry or next page";
    case VZ_E_TOO_SMALL:
      return "VZ_E_TOO_SMALL: the buffer is too small; the length tells the size needed";
    case VZ_E_INVALID:
      return "VZ_E_INVALID: the input is not of its form";
    case VZ_E_FILE:
      return "VZ_E_FILE: the file cannot be read or is malformed";
    case VZ_E_REFUSED:
      return "VZ_E_REFUSED: the object refused the change";
    case VZ_E_STATE:
      return "VZ_E_STATE: the message is not bound for this call, or has no cache";
    case VZ_E_MESSAGE:
      return "VZ_E_MESSAGE: the message recorded an error code";
    case VZ_E_INTERNAL:
      return "VZ_E_INTERNAL: an unexpected failure inside the library";
    default:
      return "unknown status";
  }
}

int VZ_CALL vz_version(char* out, size_t capacity, size_t* length) {
  return Guarded([&] {
    if (capi::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    char version[16];
    VIVozuZarGetVer(version, sizeof version);
    return capi::TextOut(version, std::strlen(version), out, capacity, length);
  });
}

int VZ_CALL vz_library_key_is_development(int* development) {
  if (development == nullptr) return VZ_E_ARGUMENT;
  *development = vz::LibraryKeyIsDevelopment() ? 1 : 0;
  return VZ_OK;
}

int VZ_CALL vz_release_version(unsigned* major, unsigned* minor, unsigned* patch) {
  if (major) *major = VZ_RELEASE_MAJOR;
  if (minor) *minor = VZ_RELEASE_MINOR;
  if (patch) *patch = VZ_RELEASE_PATCH;
  return VZ_OK;
}
