/*
 * Formats the library's name, versions and trace text into fixed-size stack buffers and hands the
 * box and the trace line to CurrentPlatform(), so no state is kept between calls.
 */
#include "lib/Frame.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"

using vz::CurrentPlatform;

namespace {
const char kVersionFormat[] = "Product:%s\r\nVersion:%s";
const char kProductName[] = "VIVozuzar.dll";
const char kProductVersion[] = "5.12.0156";
const char kVersionCaption[] = "Version Information";
const char kLibraryVersion[] = "1.02";
}  // namespace

int Version(void* owner) {
  char text[260];
  std::snprintf(text, sizeof text, kVersionFormat, kProductName, kProductVersion);
  return CurrentPlatform().MessageBoxOk(owner, text, kVersionCaption);
}

void VIVozuZarGetVer(char* buffer, uint32_t size) {
  if (size == 0) return;
  // The string and its terminator, or its first size - 1 characters and a terminator.
  const uint32_t n = size < sizeof kLibraryVersion ? size : uint32_t(sizeof kLibraryVersion);
  std::memcpy(buffer, kLibraryVersion, n);
  // Size 3 copies "1.0" and this cuts it to "1."; size 8 copies all 5 bytes and rewrites the
  // terminator.
  buffer[n - 1] = '\0';
}

void VIVozuZarTrace(const char* format, ...) {
  char line[1024];
  // The zero fill leaves an empty line when format is null.
  std::memset(line, 0, sizeof line);
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
  }
  line[sizeof line - 1] = '\0';
  CurrentPlatform().DebugOutput(line);
}
