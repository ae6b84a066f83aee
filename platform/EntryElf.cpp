// The load notice on ELF targets and in the test programs: a constructor that runs when the
// object is loaded, before any exported function can be called.
#include "lib/Library.h"

using vz::LibraryAttach;
using vz::LibraryDetach;

namespace {
__attribute__((constructor)) void VzOnLoad() {
  LibraryAttach();
}
__attribute__((destructor)) void VzOnUnload() {
  LibraryDetach();
}
}  // namespace
