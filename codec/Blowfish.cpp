#include "codec/Blowfish.h"

#include <cstring>
#include <new>

#include "codec/Coding.h"
#include "vz_library_key.h"

CBlowfish g_LibraryCipher;

void InitLibraryCipher() {
  // CBlowfish is trivially destructible, so building the keyed context over the unkeyed one
  // ends the old object's lifetime without a destructor, and g_LibraryCipher names the new one.
  new (&g_LibraryCipher) CBlowfish(kVzLibraryKey, static_cast<int16_t>(sizeof kVzLibraryKey));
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

void CBlowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
  uint32_t l = left ^ m_dwP[0];
  uint32_t r = right;
  for (int i = 1; i <= 16; i += 2) {
    r ^= F(l) ^ m_dwP[i];
    l ^= F(r) ^ m_dwP[i + 1];
  }
  left = r ^ m_dwP[17];
  right = l;
}

void CBlowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
  uint32_t l = left ^ m_dwP[17];
  uint32_t r = right;
  for (int i = 16; i >= 1; i -= 2) {
    r ^= F(l) ^ m_dwP[i];
    l ^= F(r) ^ m_dwP[i - 1];
  }
  left = r ^ m_dwP[0];
  right = l;
}

namespace {

template <void (CBlowfish::*Block)(uint32_t&, uint32_t&) const>
int EachBlock(const CBlowfish& cipher, unsigned char* buffer, uint32_t length) {
  if (!cipher.m_nKeyed || length % 8 != 0) return 0;
  for (uint32_t off = 0; off < length; off += 8) {
    uint32_t left = LoadU32(buffer + off);
    uint32_t right = LoadU32(buffer + off + 4);
    (cipher.*Block)(left, right);
    StoreU32(buffer + off, left);
    StoreU32(buffer + off + 4, right);
  }
  return 1;
}

}  // namespace

int CBlowfish::Encrypt(unsigned char* buffer, uint32_t length) const {
  return EachBlock<&CBlowfish::EncryptBlock>(*this, buffer, length);
}

int CBlowfish::Decrypt(unsigned char* buffer, uint32_t length) const {
  return EachBlock<&CBlowfish::DecryptBlock>(*this, buffer, length);
}
