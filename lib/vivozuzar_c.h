/* The C interface under the name its first clients include, <VIVozuZar/lib/vivozuzar_c.h>: the
 * same as <VIVozuZar/capi/vivozuzar_c.h>, where it lives beside the sources that implement it. */
#ifndef VIVOZUZAR_LIB_C_H
#define VIVOZUZAR_LIB_C_H

#include "../capi/vivozuzar_c.h"

#endif /* VIVOZUZAR_LIB_C_H */
