#include "stream/Polymer.h"

#include <cstring>

#include "codec/Coding.h"

using vz::LoadU32;
using vz::StoreU32;

static_assert(sizeof(tagPOLYMERINFO) == 2 * sizeof(void*) + 8, "tagPOLYMERINFO is shared");
static_assert(sizeof(CPolymer) == (sizeof(void*) == 4 ? 32 : 56),
              "CPolymer is allocated by clients");

namespace {

const uint32_t kAbsent = 0xFFFFFFFFu;
const unsigned kSlotSize = 5;
const unsigned kSlotsPerBlock = 4;
const unsigned kBlockSize = kSlotSize * kSlotsPerBlock;
const unsigned kMaxEntries = 252;

// Writes n bytes of src (zeros for a null src) and, when asked, one zero byte after them.
void CopyIn(unsigned char* dst, const unsigned char* src, uint32_t n, bool terminate) {
  if (n > 0) {
    if (src != nullptr)
      std::memmove(dst, src, n);
    else
      std::memset(dst, 0, n);
  }
  if (terminate) dst[n] = 0;
}

// Like CopyIn, for a src read as it was before the bytes [moved, movedEnd) were shifted up by
// shift. The pieces of src before, inside and after that range are read from where they lie
// now; every piece read from the shifted range lies past all of dst, so no piece is clobbered by
// an earlier one.
void CopyInAfterShift(unsigned char* dst, const unsigned char* src, uint32_t n, bool terminate,
                      const unsigned char* moved, const unsigned char* movedEnd, uint32_t shift) {
  if (src == nullptr) return CopyIn(dst, src, n, terminate);
  const uintptr_t lo = reinterpret_cast<uintptr_t>(moved);
  const uintptr_t hi = reinterpret_cast<uintptr_t>(movedEnd);
  unsigned char* out = dst;
  uint32_t left = n;
  while (left > 0) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(src);
    uintptr_t piece = left;
    const unsigned char* from = src;
    if (at < lo) {
      if (lo - at < piece) piece = lo - at;
    } else if (at < hi) {
      if (hi - at < piece) piece = hi - at;
      from = src + shift;
    }
    std::memmove(out, from, piece);
    out += piece;
    src += piece;
    left -= static_cast<uint32_t>(piece);
  }
  if (terminate) dst[n] = 0;
}

}  // namespace

// What a walk over the index found: the first entry with the key, and where the blobs end.
struct CPolymer::Entry {
  bool found = false;
  unsigned char index = 0;
  uint32_t offset = 0;  // from the start of the data area
  uint32_t length = 0;
  unsigned count = 0;
  unsigned slots = 0;
  uint32_t end = 0;  // from the start of the buffer: 1 + 5*S + the sum of the lengths
};

CPolymer::CPolymer()
    : m_bCreated(0),
      m_pbyBuffer(nullptr),
      m_dwCapacity(0),
      m_dwUsedLength(0),
      m_pbyCount(nullptr),
      m_pbyIndex(nullptr),
      m_pbyData(nullptr) {}

CPolymer::CPolymer(const CPolymer& other) = default;
CPolymer& CPolymer::operator=(const CPolymer& other) = default;
CPolymer::~CPolymer() = default;

unsigned char CPolymer::CalcIdxNumPerBlk() const {
  return kSlotsPerBlock;
}
uint32_t CPolymer::CalcIdxBufSizePerBlk() const {
  return kBlockSize;
}

unsigned char CPolymer::CalcMaxIdxNum(unsigned char count) const {
  if (count > kMaxEntries) return 0;
  if (count <= kSlotsPerBlock) return kSlotsPerBlock;
  return static_cast<unsigned char>((count + kSlotsPerBlock - 1) / kSlotsPerBlock * kSlotsPerBlock);
}

uint32_t CPolymer::CalcIdxBufSize(unsigned char count) const {
  return kSlotSize * CalcMaxIdxNum(count);
}

int CPolymer::Create(unsigned char* buffer, uint32_t capacity, uint32_t used) {
  if (used > capacity) return 0;
  m_bCreated = 0;
  m_pbyBuffer = buffer;
  m_dwCapacity = capacity;
  m_dwUsedLength = used;
  m_pbyCount = buffer;
  m_pbyIndex = buffer == nullptr ? nullptr : buffer + 1;
  m_pbyData = nullptr;
  if (buffer == nullptr) return 0;

  if (used == 0) {
    // Cleared before the size check: a buffer too small for a container is zeroed all the same.
    std::memset(buffer, 0, capacity);
    if (capacity < 1 + kBlockSize) return 0;
    m_dwUsedLength = used = 1 + kBlockSize;
  }

  const unsigned char count = buffer[0];
  if (count > kMaxEntries) return 0;
  const uint32_t indexEnd = 1 + CalcIdxBufSize(count);
  if (indexEnd > used) return 0;
  m_pbyData = buffer + indexEnd;

  uint64_t total = indexEnd;
  for (unsigned i = 0; i < count; ++i) {
    const uint32_t length = LoadU32(m_pbyIndex + kSlotSize * i + 1);
    if (length > used) return 0;
    total += length;
    if (total > used) return 0;
  }
  if (total != used) return 0;
  m_bCreated = 1;
  return 1;
}

uint32_t CPolymer::GetUsedLength() const {
  return m_dwUsedLength;
}

bool CPolymer::Walk(unsigned char key, Entry& entry) const {
  if (!m_bCreated) return false;
  entry.count = *m_pbyCount;
  if (entry.count > kMaxEntries) return false;
  entry.slots = CalcMaxIdxNum(static_cast<unsigned char>(entry.count));
  const uint32_t dataStart = 1 + kSlotSize * entry.slots;
  if (static_cast<uint64_t>(m_pbyData - m_pbyBuffer) != dataStart || m_dwUsedLength > m_dwCapacity)
    return false;
  uint64_t sum = 0;
  for (unsigned i = 0; i < entry.count; ++i) {
    const unsigned char* slot = m_pbyIndex + kSlotSize * i;
    const uint32_t length = LoadU32(slot + 1);
    if (!entry.found && slot[0] == key) {
      entry.found = true;
      entry.index = static_cast<unsigned char>(i);
      entry.offset = static_cast<uint32_t>(sum);
      entry.length = length;
    }
    sum += length;
  }
  if (dataStart + sum > m_dwUsedLength) return false;
  entry.end = static_cast<uint32_t>(dataStart + sum);
  return true;
}

uint32_t CPolymer::FindKeyOffset(unsigned char key, unsigned char& index) const {
  Entry e;
  if (!Walk(key, e) || !e.found) return kAbsent;
  index = e.index;
  return e.offset;
}

int CPolymer::StoreBlob(unsigned char key, const unsigned char* data, uint32_t dataLength,
                        bool terminate, tagPOLYMERINFO* info) {
  Entry e;
  // A change needs the index and the used length to agree exactly, or blobs would be misplaced.
  if (!Walk(key, e) || e.end != m_dwUsedLength) return 0;
  const uint64_t length = uint64_t(dataLength) + (terminate ? 1 : 0);
  const uint32_t used = m_dwUsedLength;

  if (e.found) {
    const uint64_t newUsed = uint64_t(used) - e.length + length;
    if (newUsed > m_dwCapacity) return 0;
    unsigned char* blob = m_pbyData + e.offset;
    unsigned char* tail = blob + e.length;
    const uint32_t tailLength = static_cast<uint32_t>(m_pbyBuffer + used - tail);
    if (length <= e.length) {
      // Shrinking: the new bytes go in first, read before anything moves.
      CopyIn(blob, data, dataLength, terminate);
      std::memmove(blob + length, tail, tailLength);
    } else {
      const uint32_t shift = static_cast<uint32_t>(length - e.length);
      std::memmove(tail + shift, tail, tailLength);
      CopyInAfterShift(blob, data, dataLength, terminate, tail, tail + tailLength, shift);
    }
    StoreU32(m_pbyIndex + kSlotSize * e.index + 1, static_cast<uint32_t>(length));
    m_dwUsedLength = static_cast<uint32_t>(newUsed);
    return 1;
  }

  if (e.count >= kMaxEntries) return 0;
  const uint32_t grow = e.count == e.slots ? kBlockSize : 0;
  if (uint64_t(used) + length + grow > m_dwCapacity) return 0;
  // The new blob goes to its final place first, while data still reads as the caller saw it;
  // then the data area moves up to open a new index block in front of it.
  unsigned char* blob = m_pbyBuffer + used + grow;
  CopyIn(blob, data, dataLength, terminate);
  if (grow) {
    std::memmove(m_pbyData + grow, m_pbyData, static_cast<size_t>(m_pbyBuffer + used - m_pbyData));
    std::memset(m_pbyData, 0, grow);
    m_pbyData += grow;
    m_dwUsedLength += grow;
  }
  unsigned char* slot = m_pbyIndex + kSlotSize * e.count;
  slot[0] = key;
  StoreU32(slot + 1, static_cast<uint32_t>(length));
  *m_pbyCount = static_cast<unsigned char>(e.count + 1);
  m_dwUsedLength += static_cast<uint32_t>(length);
  if (info != nullptr) {
    info->pdwUsedLength = &m_dwUsedLength;
    info->pbyData = blob;
    info->dwDataLength = static_cast<uint32_t>(length);
    info->dwMaxDataLength = m_dwCapacity - m_dwUsedLength + static_cast<uint32_t>(length);
  }
  return 1;
}

int CPolymer::SetData(unsigned char key, const unsigned char* data, uint32_t length,
                      tagPOLYMERINFO* info) {
  return StoreBlob(key, data, length, false, info);
}

int CPolymer::SetString(unsigned char key, int32_t maxSize, const char* text, int32_t length) {
  if (!m_bCreated) return 0;
  uint64_t n = 0;
  if (text == nullptr)
    text = "";
  else
    n = length < 0 ? std::strlen(text) : static_cast<uint64_t>(length);
  if (maxSize > 0 && n >= static_cast<uint64_t>(maxSize)) n = static_cast<uint64_t>(maxSize) - 1;
  // The blob with its zero byte must still have a 32-bit length.
  if (n >= 0xFFFFFFFFu) return 0;
  return StoreBlob(key, reinterpret_cast<const unsigned char*>(text), static_cast<uint32_t>(n),
                   true, nullptr);
}

int CPolymer::DelData(unsigned char key) {
  Entry e;
  if (!Walk(key, e) || !e.found || e.end != m_dwUsedLength) return 0;
  unsigned char* slot = m_pbyIndex + kSlotSize * e.index;
  std::memmove(slot, slot + kSlotSize, kSlotSize * (e.slots - 1 - e.index));
  if (e.length > 0) {
    unsigned char* blob = m_pbyData + e.offset;
    std::memmove(blob, blob + e.length,
                 static_cast<size_t>(m_pbyBuffer + m_dwUsedLength - (blob + e.length)));
    m_dwUsedLength -= e.length;
  }
  if (CalcMaxIdxNum(static_cast<unsigned char>(e.count - 1)) < e.slots) {
    std::memmove(m_pbyData - kBlockSize, m_pbyData,
                 static_cast<size_t>(m_pbyBuffer + m_dwUsedLength - m_pbyData));
    m_dwUsedLength -= kBlockSize;
    m_pbyData -= kBlockSize;
  }
  *m_pbyCount = static_cast<unsigned char>(e.count - 1);
  return 1;
}

int CPolymer::IsDataExist(unsigned char key) const {
  Entry e;
  return Walk(key, e) && e.found ? 1 : 0;
}

unsigned char* CPolymer::GetDataAddr(unsigned char key) const {
  Entry e;
  if (!Walk(key, e) || !e.found) return nullptr;
  return m_pbyData + e.offset;
}

uint32_t CPolymer::GetDataLength(unsigned char key) const {
  Entry e;
  if (!Walk(key, e) || !e.found) return kAbsent;
  return e.length;
}

uint32_t CPolymer::GetData(unsigned char key, unsigned char* destination, uint32_t size) const {
  Entry e;
  if (!Walk(key, e)) return kAbsent;
  if (destination == nullptr) return size == 0 && e.found && e.length == 0 ? 0 : kAbsent;
  std::memset(destination, 0, size);
  if (!e.found || e.length > size) return kAbsent;
  if (e.length > 0) std::memmove(destination, m_pbyData + e.offset, e.length);
  return e.length;
}
