/// \file
/// VIVozuZar: the data dictionary, the common message, the binary containers and the plug-in
/// loader of the trading and quote clients. This is the one header a client includes, as
///     `#include <VIVozuZar/VIVozuZar.h>`
/// with only the installed include/ folder on its include path; it brings in every exported
/// class, record and function. A single part may be included by its folder instead, e.g.
/// `<VIVozuZar/dict/QdDict.h>`.
///
/// The public headers name one another relative to their own place ("../lib/Export.h",
/// "QdCache.h"), never through the include path, so a client's own lib/Export.h or
/// common/QdCommon.h can never be taken for the library's. The installed tree mirrors the
/// source tree: this file is the root of both.
///
/// Threads: the library starts none and takes no lock. What it sets up at load (the escape and
/// Base64 tables, the keyed cipher of the coded values) is only read afterwards, so coding runs on
/// any number of threads at once. A filled dictionary may be shared by the messages of any number
/// of threads while no one changes it (dict/QdDict2.h). Every other object (CQdCommon, CQdCache,
/// CQdCookies, CByteStream, CPolymer) is used by one thread at a time; LoadFEM changes the
/// process's library search path (module/ModuleLoader.h).
///
/// The rules of the common message (which calls return 0 on success, closing a request, the read
/// loop, the 16-bit line limits) head common/QdCommon.h; the check of a received message's shape
/// before it is read is common/MessageShape.h, and the reader of whole messages in pieces, which
/// hands out their lines and items without copying them, common/MessageReader.h.
#pragma once

#include "common/MessageReader.h"
#include "common/MessageShape.h"
#include "common/QdCache.h"
#include "common/QdCommon.h"
#include "dict/QdDict.h"
#include "dict/QdDict2.h"
#include "lib/Export.h"
#include "lib/Frame.h"
#include "module/ModuleLoader.h"
#include "module/SharedRecords.h"
#include "stream/ByteStream.h"
#include "stream/Polymer.h"
