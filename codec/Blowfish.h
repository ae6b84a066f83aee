// The Blowfish block cipher (64-bit blocks, 16 rounds) in ECB mode over whole 8-byte blocks, in
// place, and the library's one cipher context. Internal to the library.
//
// What peers must match: each 8-byte block is read as two little-endian 32-bit halves (bytes 0-3
// the left half, 4-7 the right), blocks are independent (no chaining), and the cipher never pads
// a buffer; the caller extends it to whole blocks.
#pragma once

#include <cstdint>

namespace vz {

constexpr int kBlowfishInitialWords = 18 + 4 * 256;

// The standard initial P-array (18 words) followed by the four S-boxes (256 words each).
extern const uint32_t kBlowfishInitialTable[kBlowfishInitialWords];

class CBlowfish {
 public:
  // An unkeyed context: every Encrypt/Decrypt refuses until a keyed context is built in its
  // place. Constant-initialised, so a library-wide context is valid before any load-time code.
  constexpr CBlowfish() : m_nKeyed(0), m_dwP{}, m_dwS{} {}

  // Copies the initial tables and runs the key schedule on keyLen bytes of key.
  // REQUIRES: keyLen >= 1. A keyLen of 0 or less leaves the context unkeyed (it then refuses
  // every call) instead of dividing by zero in the schedule.
  CBlowfish(const unsigned char* key, int16_t keyLen);

  // The key schedule: the key bytes are consumed cyclically (72 bytes in all, the first byte
  // most significant in its word), then 521 encipherments of a running block fill P and S.
  // Sets the keyed flag. Called only by the constructor.
  void SetKey(const unsigned char* key, int16_t keyLen);

  // Enciphers (deciphers) length bytes at buffer in place, block by block. Returns 1 on success
  // (also for length 0, which touches nothing), and 0, with the buffer unchanged, when the
  // context is not keyed or length is not a multiple of 8. Only reads the context, so any
  // number of threads may use one keyed context at once.
  int Encrypt(unsigned char* buffer, uint32_t length) const;
  int Decrypt(unsigned char* buffer, uint32_t length) const;

  // One block as two halves, in place.
  void EncryptBlock(uint32_t& left, uint32_t& right) const;
  void DecryptBlock(uint32_t& left, uint32_t& right) const;

  int32_t m_nKeyed;        // 0 until the key schedule has run, then 1
  uint32_t m_dwP[18];      // subkeys P[0] to P[17]
  uint32_t m_dwS[4][256];  // S-box 0 to 3
};

// The library's cipher context, keyed with the 16-byte library key as the last load-time step
// and only read afterwards. It is a constant-initialised object (unkeyed, so it refuses) until
// load builds the keyed context in its place; nothing depends on the order in which C++ runs
// dynamic initialisers, and it has no destructor to run at unload.
extern CBlowfish g_LibraryCipher;

// Load-time step: builds g_LibraryCipher with the library key. Called once by LibraryAttach.
void InitLibraryCipher();

// Whether the library key is the development key of the source tree (a build without a key
// setting), which is for tests only. Says nothing of the key itself.
bool LibraryKeyIsDevelopment();

}  // namespace vz
