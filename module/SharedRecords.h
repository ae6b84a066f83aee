/// \file
/// The plain records that client programs and plug-in modules pass between each other. The
/// library neither fills nor reads them; it exports their sizes, their clearing constructors and
/// their byte-copy assignments so that every program and module shares one definition. Their
/// fields belong to the programs that exchange them: here each is a byte-packed block of its
/// fixed size, with no virtual operations and no owned pointers.
#pragma once

#include "../lib/Export.h"

#pragma pack(push, 1)

/// A quote record of 118 bytes. Records without a clearing constructor start with undefined
/// contents, as any plain record.
struct VIVOZUZAR_API tagHQINFO {
  tagHQINFO() = default;
  /// Copies every byte.
  tagHQINFO(const tagHQINFO&) = default;
  /// Copies every byte of other; returns *this.
  tagHQINFO& operator=(const tagHQINFO& other);
  unsigned char byData[118];  ///< the 118 bytes, laid out by the programs that exchange them
};

/// A quote record of 168 bytes, cleared when constructed.
struct VIVOZUZAR_API tagHQSCINFO {
  /// Sets all 168 bytes to zero.
  tagHQSCINFO();
  /// Copies every byte.
  tagHQSCINFO(const tagHQSCINFO&) = default;
  /// Copies every byte of other; returns *this.
  tagHQSCINFO& operator=(const tagHQSCINFO& other);
  unsigned char byData[168];  ///< the 168 bytes, laid out by the programs that exchange them
};

/// The second quote record of that kind, 195 bytes, cleared when constructed.
struct VIVOZUZAR_API tagHQSCINFO2 {
  /// Sets all 195 bytes to zero.
  tagHQSCINFO2();
  /// Copies every byte.
  tagHQSCINFO2(const tagHQSCINFO2&) = default;
  /// Copies every byte of other; returns *this.
  tagHQSCINFO2& operator=(const tagHQSCINFO2& other);
  unsigned char byData[195];  ///< the 195 bytes, laid out by the programs that exchange them
};

/// A quote record of 131 bytes.
struct VIVOZUZAR_API tagHKHQINFO {
  tagHKHQINFO() = default;
  /// Copies every byte.
  tagHKHQINFO(const tagHKHQINFO&) = default;
  /// Copies every byte of other; returns *this.
  tagHKHQINFO& operator=(const tagHKHQINFO& other);
  unsigned char byData[131];  ///< the 131 bytes, laid out by the programs that exchange them
};

/// A quote record of 225 bytes.
struct VIVOZUZAR_API tagL2HQINFO {
  tagL2HQINFO() = default;
  /// Copies every byte.
  tagL2HQINFO(const tagL2HQINFO&) = default;
  /// Copies every byte of other; returns *this.
  tagL2HQINFO& operator=(const tagL2HQINFO& other);
  unsigned char byData[225];  ///< the 225 bytes, laid out by the programs that exchange them
};

/// A record of the business-module interface, 20 bytes, cleared when constructed.
struct VIVOZUZAR_API tagFEMTASKSETINFO {
  /// Sets all 20 bytes to zero.
  tagFEMTASKSETINFO();
  /// Copies every byte.
  tagFEMTASKSETINFO(const tagFEMTASKSETINFO&) = default;
  /// Copies every byte of other; returns *this.
  tagFEMTASKSETINFO& operator=(const tagFEMTASKSETINFO& other);
  unsigned char byData[20];  ///< the 20 bytes, laid out by the programs that exchange them
};

/// A record of the business-module interface, 271 bytes.
struct VIVOZUZAR_API tagFEMNOTIFYINFO {
  tagFEMNOTIFYINFO() = default;
  /// Copies every byte.
  tagFEMNOTIFYINFO(const tagFEMNOTIFYINFO&) = default;
  /// Copies every byte of other; returns *this.
  tagFEMNOTIFYINFO& operator=(const tagFEMNOTIFYINFO& other);
  unsigned char byData[271];  ///< the 271 bytes, laid out by the programs that exchange them
};

/// A record of the business-module interface, 275 bytes.
struct VIVOZUZAR_API tagFEMRAWNOTIFYINFO {
  tagFEMRAWNOTIFYINFO() = default;
  /// Copies every byte.
  tagFEMRAWNOTIFYINFO(const tagFEMRAWNOTIFYINFO&) = default;
  /// Copies every byte of other; returns *this.
  tagFEMRAWNOTIFYINFO& operator=(const tagFEMRAWNOTIFYINFO& other);
  unsigned char byData[275];  ///< the 275 bytes, laid out by the programs that exchange them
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
