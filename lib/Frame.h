// Placeholder: filled in when this subsystem is built.
#pragma once

#include "lib/Export.h"
