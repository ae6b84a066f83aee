// VIVozuZar: the data dictionary, the common message, the binary containers and the plug-in
// loader of the trading and quote clients. This is the one header a client includes, as
//     #include <VIVozuZar/VIVozuZar.h>
// with only the installed include/ folder on its include path; it brings in every exported
// class, record and function. A single part may be included by its folder instead, e.g.
// <VIVozuZar/dict/QdDict.h>.
//
// The public headers name one another relative to their own place ("../lib/Export.h",
// "QdCache.h"), never through the include path, so a client's own lib/Export.h or
// common/QdCommon.h can never be taken for the library's. The installed tree mirrors the
// source tree: this file is the root of both.
#pragma once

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
