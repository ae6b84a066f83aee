/*
 * Holds one process-wide pointer to the installed platform; while it is null, callers get the real
 * platform instead.
 */
#include "platform/Platform.h"

namespace vz {

IPlatform& RealPlatform();  // PlatformPosix.cpp or PlatformWin32.cpp

namespace {
IPlatform* g_installed = nullptr;
}

IPlatform& CurrentPlatform() {
  return g_installed ? *g_installed : RealPlatform();
}

IPlatform* SetPlatform(IPlatform* p) {
  IPlatform* before = g_installed;
  g_installed = p;
  return before;
}

}  // namespace vz
