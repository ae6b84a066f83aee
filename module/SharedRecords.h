// The plain records that client programs and plug-in modules pass between each other. The
// library neither fills nor reads them; it exports their sizes, their clearing constructors and
// their byte-copy assignments so that every program and module shares one definition. Their
// fields belong to the programs that exchange them: here each is a byte-packed block of its
// fixed size, with no virtual operations and no owned pointers.
#pragma once

#include "../lib/Export.h"

#pragma pack(push, 1)

// Records without a clearing constructor start with undefined contents, as any plain record.
struct VIVOZUZAR_API tagHQINFO {
  tagHQINFO() = default;
  tagHQINFO(const tagHQINFO&) = default;
  // Copies every byte of other; returns *this.
  tagHQINFO& operator=(const tagHQINFO& other);
  unsigned char byData[118];
};

struct VIVOZUZAR_API tagHQSCINFO {
  // Sets all 168 bytes to zero.
  tagHQSCINFO();
  tagHQSCINFO(const tagHQSCINFO&) = default;
  tagHQSCINFO& operator=(const tagHQSCINFO& other);
  unsigned char byData[168];
};

struct VIVOZUZAR_API tagHQSCINFO2 {
  // Sets all 195 bytes to zero.
  tagHQSCINFO2();
  tagHQSCINFO2(const tagHQSCINFO2&) = default;
  tagHQSCINFO2& operator=(const tagHQSCINFO2& other);
  unsigned char byData[195];
};

struct VIVOZUZAR_API tagHKHQINFO {
  tagHKHQINFO() = default;
  tagHKHQINFO(const tagHKHQINFO&) = default;
  tagHKHQINFO& operator=(const tagHKHQINFO& other);
  unsigned char byData[131];
};

struct VIVOZUZAR_API tagL2HQINFO {
  tagL2HQINFO() = default;
  tagL2HQINFO(const tagL2HQINFO&) = default;
  tagL2HQINFO& operator=(const tagL2HQINFO& other);
  unsigned char byData[225];
};

struct VIVOZUZAR_API tagFEMTASKSETINFO {
  // Sets all 20 bytes to zero.
  tagFEMTASKSETINFO();
  tagFEMTASKSETINFO(const tagFEMTASKSETINFO&) = default;
  tagFEMTASKSETINFO& operator=(const tagFEMTASKSETINFO& other);
  unsigned char byData[20];
};

struct VIVOZUZAR_API tagFEMNOTIFYINFO {
  tagFEMNOTIFYINFO() = default;
  tagFEMNOTIFYINFO(const tagFEMNOTIFYINFO&) = default;
  tagFEMNOTIFYINFO& operator=(const tagFEMNOTIFYINFO& other);
  unsigned char byData[271];
};

struct VIVOZUZAR_API tagFEMRAWNOTIFYINFO {
  tagFEMRAWNOTIFYINFO() = default;
  tagFEMRAWNOTIFYINFO(const tagFEMRAWNOTIFYINFO&) = default;
  tagFEMRAWNOTIFYINFO& operator=(const tagFEMRAWNOTIFYINFO& other);
  unsigned char byData[275];
};

#pragma pack(pop)

// The sizes cross the boundary between programs and modules.
static_assert(sizeof(tagHQINFO) == 118, "tagHQINFO crosses the library boundary");
static_assert(sizeof(tagHQSCINFO) == 168, "tagHQSCINFO crosses the library boundary");
static_assert(sizeof(tagHQSCINFO2) == 195, "tagHQSCINFO2 crosses the library boundary");
static_assert(sizeof(tagHKHQINFO) == 131, "tagHKHQINFO crosses the library boundary");
static_assert(sizeof(tagL2HQINFO) == 225, "tagL2HQINFO crosses the library boundary");
static_assert(sizeof(tagFEMTASKSETINFO) == 20, "tagFEMTASKSETINFO crosses the library boundary");
static_assert(sizeof(tagFEMNOTIFYINFO) == 271, "tagFEMNOTIFYINFO crosses the library boundary");
static_assert(sizeof(tagFEMRAWNOTIFYINFO) == 275,
              "tagFEMRAWNOTIFYINFO crosses the library boundary");
