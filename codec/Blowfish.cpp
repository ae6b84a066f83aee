#include "codec/Blowfish.h"

#include <cstring>
#include <new>

#include "codec/Coding.h"
#include "vz_library_key.h"

namespace vz {

CBlowfish g_LibraryCipher;

void InitLibraryCipher() {
  // CBlowfish is trivially destructible, so building the keyed context over the unkeyed one
  // ends the old object's lifetime without a destructor, and g_LibraryCipher names the new one.
  new (&g_LibraryCipher) CBlowfish(kVzLibraryKey, static_cast<int16_t>(sizeof kVzLibraryKey));
}

bool LibraryKeyIsDevelopment() {
  return kVzDevelopmentKey != 0;
}

CBlowfish::CBlowfish(const unsigned char* key, int16_t keyLen) : m_nKeyed(0) {
  std::memcpy(m_dwP, kBlowfishInitialTable, sizeof m_dwP);
  std::memcpy(m_dwS, kBlowfishInitialTable + 18, sizeof m_dwS);
  SetKey(key, keyLen);
}

void CBlowfish::SetKey(const unsigned char* key, int16_t keyLen) {
  if (keyLen < 1) return;
  const int n = keyLen;
  int j = 0;
  for (int i = 0; i < 18; ++i) {
    const uint32_t word = uint32_t(key[j]) << 24 | uint32_t(key[(j + 1) % n]) << 16 |
                          uint32_t(key[(j + 2) % n]) << 8 | uint32_t(key[(j + 3) % n]);
    m_dwP[i] ^= word;
    j = (j + 4) % n;
  }
  uint32_t left = 0, right = 0;
  for (int i = 0; i < 18; i += 2) {
    EncryptBlock(left, right);
    m_dwP[i] = left;
    m_dwP[i + 1] = right;
  }
  for (int s = 0; s < 4; ++s) {
    for (int i = 0; i < 256; i += 2) {
      EncryptBlock(left, right);
      m_dwS[s][i] = left;
      m_dwS[s][i + 1] = right;
    }
  }
  m_nKeyed = 1;
}

// The block functions below run the sixteen rounds on kLanes independent blocks side by side.
// One round of one block is a chain of dependent loads and adds; with several blocks in flight
// the processor overlaps their chains, which is where the time of a whole buffer goes.
namespace {

constexpr int kLanes = 8;  // and a group of 4 for a short rest

inline uint32_t Feistel(const uint32_t (&s)[4][256], uint32_t x) {
  return ((s[0][x >> 24] + s[1][(x >> 16) & 0xFF]) ^ s[2][(x >> 8) & 0xFF]) + s[3][x & 0xFF];
}

// Enciphers (Forward) or deciphers n blocks held as halves in l[] and r[], n <= kLanes. The
// rounds are those of EncryptBlock / DecryptBlock, with the P-array read in their order.
template <bool Forward, int N>
inline void Rounds(const CBlowfish& c, uint32_t* l, uint32_t* r) {
  const uint32_t(&s)[4][256] = c.m_dwS;
  const uint32_t* p = c.m_dwP;
  for (int k = 0; k < N; ++k) l[k] ^= p[Forward ? 0 : 17];
#pragma GCC unroll 8
  for (int i = 1; i <= 16; i += 2) {
    const uint32_t p1 = p[Forward ? i : 17 - i];
    const uint32_t p2 = p[Forward ? i + 1 : 16 - i];
    for (int k = 0; k < N; ++k) r[k] ^= Feistel(s, l[k]) ^ p1;
    for (int k = 0; k < N; ++k) l[k] ^= Feistel(s, r[k]) ^ p2;
  }
  const uint32_t last = p[Forward ? 17 : 0];
  for (int k = 0; k < N; ++k) {
    const uint32_t t = l[k];
    l[k] = r[k] ^ last;
    r[k] = t;
  }
}

template <bool Forward, int N>
inline void Blocks(const CBlowfish& c, unsigned char* at) {
  uint32_t l[N], r[N];
  for (int k = 0; k < N; ++k) {
    l[k] = LoadU32(at + 8 * k);
    r[k] = LoadU32(at + 8 * k + 4);
  }
  Rounds<Forward, N>(c, l, r);
  for (int k = 0; k < N; ++k) {
    StoreU32(at + 8 * k, l[k]);
    StoreU32(at + 8 * k + 4, r[k]);
  }
}

template <bool Forward>
int EachBlock(const CBlowfish& cipher, unsigned char* buffer, uint32_t length) {
  if (!cipher.m_nKeyed || length % 8 != 0) return 0;
  uint32_t off = 0;
  for (; length - off >= 8 * kLanes; off += 8 * kLanes)
    Blocks<Forward, kLanes>(cipher, buffer + off);
  if (length - off >= 8 * 4) {
    Blocks<Forward, 4>(cipher, buffer + off);
    off += 8 * 4;
  }
  for (; off < length; off += 8) Blocks<Forward, 1>(cipher, buffer + off);
  return 1;
}

}  // namespace

void CBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
  // Halves in locals: the references could alias the tables, which would keep the rounds in
  // memory.
  uint32_t l = left, r = right;
  Rounds<true, 1>(*this, &l, &r);
  left = l;
  right = r;
}

void CBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
  // Halves in locals: the references could alias the tables, which would keep the rounds in
  // memory.
  uint32_t l = left, r = right;
  Rounds<false, 1>(*this, &l, &r);
  left = l;
  right = r;
}

int CBlowfish::Encrypt(unsigned char* buffer, uint32_t length) const {
  return EachBlock<true>(*this, buffer, length);
}

int CBlowfish::Decrypt(unsigned char* buffer, uint32_t length) const {
  return EachBlock<false>(*this, buffer, length);
}

}  // namespace vz
