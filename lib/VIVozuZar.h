/// \file
/// The umbrella header under the name the library's own programs, tests and 1.x clients use
/// ("lib/VIVozuZar.h", <VIVozuZar/lib/VIVozuZar.h>): the same as <VIVozuZar/VIVozuZar.h>.
#pragma once

#include "../VIVozuZar.h"
