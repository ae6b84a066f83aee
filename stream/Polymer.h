/// \file
/// CPolymer: a small set of blobs, each under a one-byte key, kept in one buffer that the caller
/// owns and sizes. The buffer describes itself, so it can be stored or sent as it is and opened
/// again by another CPolymer with Create:
///
///     offset 0        count of entries (1 byte)
///     offset 1        index: S slots of 5 bytes, each a key (1 byte) and a blob length (4 bytes,
///                     little-endian); S is 4 up to 4 entries, else the count rounded up to a
///                     multiple of 4, at most 252. Spare slots carry no meaning.
///     offset 1 + 5*S  the blobs of entries 0 .. count-1, in index order, back to back.
///
/// The used length is 1 + 5*S + the sum of the blob lengths (21 for an empty container). The
/// index grows and shrinks by blocks of 4 slots, which moves the whole data area by 20 bytes.
/// Blob offsets are not stored; lookups walk the index and take the first entry with the key.
///
/// The object never allocates and never frees the buffer. Pointers into the buffer (from
/// GetDataAddr or in a tagPOLYMERINFO) stay valid only until the next SetData, SetString or
/// DelData, which move blobs. Every operation but GetUsedLength refuses (0, null or 0xFFFFFFFF,
/// touching nothing) on an object that is not created, and also when the buffer no longer
/// matches what the object knows of it (count above 252, index or blobs past the used length,
/// used length past capacity): the caller owns those bytes, and a scribbled index must not
/// steer a move outside the buffer.
#pragma once

#include <cstdint>

#include "../lib/Export.h"

/// Filled by SetData when it adds a new key.
struct VIVOZUZAR_API tagPOLYMERINFO {
  uint32_t* pdwUsedLength;   ///< the used-length field of the container object
  unsigned char* pbyData;    ///< first byte of the new blob inside the buffer
  uint32_t dwDataLength;     ///< length of the new blob
  uint32_t dwMaxDataLength;  ///< capacity - used length + blob length: how far the blob, being
                             ///< the last one, could reach without moving anything
};

/// Blobs under one-byte keys in one self-describing buffer that the caller owns (above).
class VIVOZUZAR_API CPolymer {
 public:
  /// Not created: every operation refuses until Create succeeds.
  CPolymer();
  /// A second view of the same buffer, with its own used length and data pointer. After a
  /// change through one view, the others are stale and must be opened again with Create.
  CPolymer(const CPolymer& other);
  /// The same for an assignment: a second view of other's buffer.
  CPolymer& operator=(const CPolymer& other);
  /// Leaves the buffer untouched.
  virtual ~CPolymer();

  /// Opens the container held in the first used bytes of buffer, or, when used is 0, clears all
  /// capacity bytes and makes an empty container (used length 21). Returns 1 on success.
  /// Refuses, leaving the object as it was, when used > capacity. Refuses, leaving the object
  /// not created, a null buffer, a new container in fewer than 21 bytes (the bytes are cleared
  /// all the same), a count above 252, an index that does not fit in used, and blob lengths that
  /// do not add up to used exactly. No slot is read before the whole index is known to lie
  /// inside used.
  int Create(unsigned char* buffer, uint32_t capacity, uint32_t used);

  /// The used length; no check that the object is created. Writing through the pointer that
  /// tagPOLYMERINFO gives desynchronises the index, and the container then refuses changes.
  uint32_t GetUsedLength() const;

  /// Replaces the blob of an existing key in place (later blobs shift; info is not written), or
  /// adds the key as the last entry and its blob as the last blob, filling info when it is not
  /// null. Refuses without room in capacity, or a new key once 252 entries exist. A null data
  /// with length > 0 stores a blob of that many zero bytes, to fill through info.pbyData. data may
  /// point into this same buffer, at another blob for instance: it is read as it was before
  /// the call; only bytes past the used length are not a safe source when a blob grows.
  int SetData(unsigned char key, const unsigned char* data, uint32_t length, tagPOLYMERINFO* info);

  /// Stores a string with its terminating zero, through SetData with no info. A negative length
  /// takes the text up to its zero byte; when maxSize > 0 the text is cut to maxSize - 1
  /// characters, so the blob is at most maxSize bytes. A null text stores the empty string.
  int SetString(unsigned char key, int32_t maxSize, const char* text, int32_t length);

  /// Removes the entry and its blob; the other entries keep their order.
  int DelData(unsigned char key);

  /// 1 when the key is present, else 0.
  int IsDataExist(unsigned char key) const;

  /// The blob inside the buffer (for an empty blob, where the next blob starts), or null.
  unsigned char* GetDataAddr(unsigned char key) const;

  /// The blob's length, or 0xFFFFFFFF when the key is absent.
  uint32_t GetDataLength(unsigned char key) const;

  /// Clears the first size bytes of destination, then copies the blob there. Returns its
  /// length, or 0xFFFFFFFF when the key is absent or the blob is longer than size (the
  /// destination stays cleared), or for a null destination with size > 0 (nothing touched).
  uint32_t GetData(unsigned char key, unsigned char* destination, uint32_t size) const;

 protected:
  /// 4 slots per index block.
  unsigned char CalcIdxNumPerBlk() const;
  /// 20 bytes per index block.
  uint32_t CalcIdxBufSizePerBlk() const;
  /// The slot count S for count entries; 0 for counts above 252, which no container holds.
  unsigned char CalcMaxIdxNum(unsigned char count) const;
  /// 5 * S for count entries.
  uint32_t CalcIdxBufSize(unsigned char count) const;
  /// The offset of the key's blob from the start of the data area, with the entry number in
  /// index; 0xFFFFFFFF (index untouched) when the key is absent.
  uint32_t FindKeyOffset(unsigned char key, unsigned char& index) const;

 private:
  struct Entry;
  bool Walk(unsigned char key, Entry& entry) const;
  int StoreBlob(unsigned char key, const unsigned char* data, uint32_t dataLength, bool terminate,
                tagPOLYMERINFO* info);

  int m_bCreated;
  unsigned char* m_pbyBuffer;
  uint32_t m_dwCapacity;
  uint32_t m_dwUsedLength;
  unsigned char* m_pbyCount;
  unsigned char* m_pbyIndex;
  unsigned char* m_pbyData;
};
