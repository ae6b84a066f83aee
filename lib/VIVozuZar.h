// VIVozuZar: the data dictionary, the common message, the binary containers and the plug-in
// loader of the trading and quote clients. This is the one header a client includes; it brings
// in every exported class, record and function.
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
