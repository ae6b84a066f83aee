/// \file
/// The library's identity and its trace line: the version box, the version string and a
/// printf-style trace to the debugger output channel. C linkage, so clients and scripts find
/// them by these plain names.
#pragma once

#include <cstdint>

#include "Export.h"

#if defined(__GNUC__)
#define VIVOZUZAR_PRINTF_LIKE __attribute__((format(printf, 1, 2)))
#else
#define VIVOZUZAR_PRINTF_LIKE
#endif

/// Shows a modal box with one OK button, captioned "Version Information", holding
/// "Product:VIVozuzar.dll\r\nVersion:5.12.0156"; owner (a window handle, or null) owns it.
/// Returns the box's result once the user has closed it. Blocks the caller until then.
VIVOZUZAR_EXTERN_C VIVOZUZAR_API int Version(void* owner);

/// Copies the version string "1.02" into buffer, cut to size - 1 characters and always
/// terminated. With size 0 the buffer is not touched.
VIVOZUZAR_EXTERN_C VIVOZUZAR_API void VIVozuZarGetVer(char* buffer, uint32_t size);

/// Formats one line (at most 1023 characters; a longer text is cut) and passes it to the
/// debugger output channel. No levels, no result; safe from any thread. A null format writes
/// an empty line.
VIVOZUZAR_EXTERN_C VIVOZUZAR_API void VIVozuZarTrace(const char* format, ...) VIVOZUZAR_PRINTF_LIKE;
