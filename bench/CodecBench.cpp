// The value codecs beside their anchors: Blowfish ECB against OpenSSL's BF_ecb_encrypt, Base64
// against EVP_EncodeBlock / EVP_DecodeBlock, and the escape code against memcpy of the same
// bytes. Each pair is named codec/<work>/<side>; the library's side carries the ratio.
#define OPENSSL_SUPPRESS_DEPRECATED  // BF_* is the deprecated low-level API, the anchor we want
#include <openssl/blowfish.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/Anchor.h"
#include "bench/Data.h"
#include "codec/Base64.h"
#include "codec/Blowfish.h"
#include "codec/Escape.h"
#include "codec/VectorLevel.h"

using vz::Base64Decode;
using vz::Base64Encode;
using vz::CBlowfish;
using vz::EscapeDecode;
using vz::EscapeEncode;

namespace {

using bench::RecordAnchor;
using bench::ReportVersus;
using bench::TimeLoop;

// A key of the library key's length (16 bytes, the last one zero), not the library key itself.
const unsigned char kBenchKey[16] = {'b', 'e', 'n', 'c', 'h', '-', 'k', 'e',
                                     'y', '-', '1', '5', 'c', 'h', 'r', 0};

// The inputs of the decoders are made when a benchmark runs, after the library's load step has
// built the codec tables (registration runs among the static initialisers).
std::vector<char> EncodedBase64(const std::vector<unsigned char>& raw) {
  // Base64 writes 4 characters for each started group of 3 bytes: 1024 bytes make 342 groups, so
  // 1368 characters, and the buffer holds one more.
  std::vector<char> text(4 * ((raw.size() + 2) / 3) + 1);
  const int n = Base64Encode(raw.data(), static_cast<uint32_t>(raw.size()), text.data(),
                             static_cast<int32_t>(text.size()));
  // Cuts the buffer to the length Base64Encode returned, so the spare byte is not part of the
  // text.
  text.resize(static_cast<size_t>(n));
  return text;
}

// The room covers the worst case, two characters for each byte, and one more: 4096 bytes of '|'
// need 8192 characters in a buffer of 8193.
std::vector<char> EscapedText(const std::vector<unsigned char>& raw) {
  std::vector<char> text(2 * raw.size() + 1);
  const int n = EscapeEncode(raw.data(), static_cast<uint32_t>(raw.size()), text.data(),
                             static_cast<int32_t>(text.size()));
  // The size must end up as the exact coded length: EscapedShare subtracts the raw size from it,
  // and the decode benchmarks use it as their input length.
  text.resize(static_cast<size_t>(n));
  return text;
}

// Share of the input bytes that the escape code writes as two characters.
double EscapedShare(const std::vector<unsigned char>& raw, const std::vector<char>& text) {
  // An escaped byte adds one character, so the growth in length counts the escaped bytes: 4096 raw
  // bytes coded as 8192 characters give a share of 1. The raw input must not be empty, since its
  // size is the divisor.
  return static_cast<double>(text.size() - raw.size()) / static_cast<double>(raw.size());
}

// The benchmarks registered here run after this function has returned, so the lambdas capture by
// value. The OpenSSL side is registered first because ReportVersus finds a ratio only once
// RecordAnchor has stored the time under the same pair name.
void BlowfishPairs() {
  constexpr size_t kSize = 8 * 1024;
  for (const bool decrypt : {false, true}) {
    const std::string pair =
        std::string("codec/blowfish_") + (decrypt ? "decrypt" : "encrypt") + "_8KiB";
    benchmark::RegisterBenchmark((pair + "/openssl").c_str(), [=](benchmark::State& state) {
      BF_KEY key;
      // The key schedule is set up before the timed loop on both sides, from the same 16 bytes, so
      // only the block work is compared.
      BF_set_key(&key, sizeof kBenchKey, kBenchKey);
      std::vector<unsigned char> buf = bench::RandomBytes(kSize, 1);
      const int mode = decrypt ? BF_DECRYPT : BF_ENCRYPT;
      const double ns = TimeLoop(state, [&] {
        // BF_ecb_encrypt handles one 8-byte block per call, so a pass over 8 KiB takes 1024 calls.
        // It works in place: each iteration transforms the output of the one before.
        for (size_t off = 0; off < kSize; off += 8) {
          BF_ecb_encrypt(buf.data() + off, buf.data() + off, &key, mode);
        }
        // Makes the compiler assume that the buffer is read here, so it cannot drop the stores of
        // a pass.
        benchmark::ClobberMemory();
      });
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
      RecordAnchor(state, pair, ns);
    });
    benchmark::RegisterBenchmark((pair + "/library").c_str(), [=](benchmark::State& state) {
      const CBlowfish cipher(kBenchKey, sizeof kBenchKey);
      std::vector<unsigned char> buf = bench::RandomBytes(kSize, 1);
      const double ns = TimeLoop(state, [&] {
        // The direction is tested once per 8 KiB pass, not once per block, so it hardly shows in
        // the time.
        if (decrypt) {
          cipher.Decrypt(buf.data(), kSize);
        } else {
          cipher.Encrypt(buf.data(), kSize);
        }
        benchmark::ClobberMemory();
      });
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
      ReportVersus(state, pair, ns);
    });
  }
}

// The raw bytes are made once at registration and copied into each lambda, so both sides code the
// same input. The encoded text is made inside the decode benchmarks instead, because Base64Encode
// needs its tables.
void Base64Pairs() {
  for (const size_t size : {size_t(1024), size_t(48 * 1024)}) {
    const std::string tag = size == 1024 ? "1KiB" : "48KiB";
    const std::vector<unsigned char> raw = bench::RandomBytes(size, 2);
    // The text length including padding: 1368 characters for 1 KiB and 65536 for 48 KiB.
    const size_t textLen = 4 * ((size + 2) / 3);
    const std::string enc = "codec/base64_encode_" + tag;
    benchmark::RegisterBenchmark((enc + "/openssl").c_str(), [=](benchmark::State& state) {
      // EVP_EncodeBlock writes a zero byte after the text, which needs the extra place.
      std::vector<unsigned char> out(textLen + 1);
      const double ns = TimeLoop(state, [&] {
        benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), raw.data(), static_cast<int>(size)));
        benchmark::ClobberMemory();
      });
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
      RecordAnchor(state, enc, ns);
    });
    benchmark::RegisterBenchmark((enc + "/library").c_str(), [=](benchmark::State& state) {
      std::vector<char> out(textLen + 1);
      const double ns = TimeLoop(state, [&] {
        benchmark::DoNotOptimize(Base64Encode(raw.data(), static_cast<uint32_t>(size), out.data(),
                                              static_cast<int32_t>(out.size())));
        benchmark::ClobberMemory();
      });
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
      ReportVersus(state, enc, ns);
    });

    const std::string dec = "codec/base64_decode_" + tag;
    benchmark::RegisterBenchmark((dec + "/openssl").c_str(), [=](benchmark::State& state) {
      const std::vector<char> text = EncodedBase64(raw);
      // EVP_DecodeBlock writes 3 bytes for every 4 characters and counts padding as zero bytes:
      // the 1368 characters of 1 KiB give 1026 bytes, two more than the raw input.
      std::vector<unsigned char> out(size + 3);
      const auto* in = reinterpret_cast<const unsigned char*>(text.data());
      const double ns = TimeLoop(state, [&] {
        benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), in, static_cast<int>(textLen)));
        benchmark::ClobberMemory();
      });
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
      RecordAnchor(state, dec, ns);
    });
    benchmark::RegisterBenchmark((dec + "/library").c_str(), [=](benchmark::State& state) {
      const std::vector<char> text = EncodedBase64(raw);
      // Here the room is exactly the raw size, with no places for padding bytes.
      std::vector<unsigned char> out(size);
      const double ns = TimeLoop(state, [&] {
        benchmark::DoNotOptimize(Base64Decode(text.data(), static_cast<int32_t>(textLen),
                                              out.data(), static_cast<int32_t>(out.size())));
        benchmark::ClobberMemory();
      });
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
      ReportVersus(state, dec, ns);
    });
  }
}

// The escape code's rows: "library" at the vector level found at load, then the same work with
// each lower level forced (through the codec's level seam), so that one run shows what every
// level gives on this processor. A level the processor lacks is skipped.
const int kLevels[] = {-1, vz::kVectorNone, vz::kVectorSsse3, vz::kVectorAvx2};

// Level -1 stands for the level found at load and gets the plain library name; a forced level gets
// its number in the name.
std::string LevelSide(int level) {
  return level < 0 ? "/library" : "/level_" + std::to_string(level);
}

// Forces an escape level for the length of one benchmark and puts the earlier one back at the end
// of the scope. Without that, a row that forced a low level would leave it in place, and the next
// row asking for a higher one would be skipped as if the processor lacked it.
class AtLevel {
 public:
  AtLevel(benchmark::State& state, int level) : found_(vz::GetEscapeVectorLevel()) {
    // A level of -1 passes this test and then leaves the level as it was found.
    ok = level <= found_;
    // SkipWithError only marks the run; the caller must still test ok and return before doing the
    // work.
    if (!ok) state.SkipWithError("the processor lacks this vector level");
    if (ok && level >= 0) vz::SetEscapeVectorLevel(level);
  }
  ~AtLevel() { vz::SetEscapeVectorLevel(found_); }
  // A copy would restore the level a second time, possibly while another object has its own level
  // in force.
  AtLevel(const AtLevel&) = delete;
  AtLevel& operator=(const AtLevel&) = delete;
  bool ok;

 private:
  int found_;
};

// Registers for each input a memcpy anchor and then one row per level. All the level rows of an
// input share one pair name, so their ratios are measured against the same anchor and can be
// compared with one another.
void EscapePairs() {
  struct Input {
    const char* tag;
    std::vector<unsigned char> raw;
  };
  // Typical item text; the same text without a byte to escape (the best case); every byte
  // escaped (the worst).
  const Input inputs[] = {{"typical", bench::TypicalItemText(4096, 3)},
                          {"plain", bench::TypicalItemText(4096, 0)},
                          {"worst", std::vector<unsigned char>(4096, '|')}};
  for (const Input& input : inputs) {
    // The lambdas capture this copy, since the inputs array is gone by the time they run.
    const std::vector<unsigned char> raw = input.raw;

    const std::string enc = std::string("codec/escape_encode_4KiB_") + input.tag;
    benchmark::RegisterBenchmark((enc + "/memcpy").c_str(), [=](benchmark::State& state) {
      const bench::Aligned in(raw), out(raw.size());
      const double ns = TimeLoop(state, [&] {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      });
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
      RecordAnchor(state, enc, ns);
    });
    for (const int level : kLevels) {
      benchmark::RegisterBenchmark((enc + LevelSide(level)).c_str(), [=](benchmark::State& state) {
        const AtLevel at(state, level);
        if (!at.ok) return;
        // Coded outside the timed loop and used only for the escaped counter.
        const std::vector<char> text = EscapedText(raw);
        const bench::Aligned in(raw), out(2 * raw.size() + 1);
        const double ns = TimeLoop(state, [&] {
          benchmark::DoNotOptimize(EscapeEncode(in.data(), static_cast<uint32_t>(in.size()),
                                                out.chars(), static_cast<int32_t>(out.size())));
          benchmark::ClobberMemory();
        });
        // Encoding rates count raw bytes, while the decoding rates below count coded characters:
        // for the worst input that is 4096 against 8192 per iteration.
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
        state.counters["escaped"] = EscapedShare(raw, text);
        ReportVersus(state, enc, ns);
      });
    }

    const std::string dec = std::string("codec/escape_decode_4KiB_") + input.tag;
    // The decoder's anchor copies the coded text, not the raw bytes, so both sides read the same
    // input.
    benchmark::RegisterBenchmark((dec + "/memcpy").c_str(), [=](benchmark::State& state) {
      const std::vector<char> text = EscapedText(raw);
      const bench::Aligned in(std::vector<unsigned char>(text.begin(), text.end()));
      const bench::Aligned out(text.size());
      const double ns = TimeLoop(state, [&] {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      });
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
      RecordAnchor(state, dec, ns);
    });
    for (const int level : kLevels) {
      benchmark::RegisterBenchmark((dec + LevelSide(level)).c_str(), [=](benchmark::State& state) {
        const AtLevel at(state, level);
        if (!at.ok) return;
        const std::vector<char> text = EscapedText(raw);
        const bench::Aligned in(std::vector<unsigned char>(text.begin(), text.end()));
        // Decoding gives back the raw bytes, so their number is all the room needed.
        const bench::Aligned out(raw.size());
        const double ns = TimeLoop(state, [&] {
          benchmark::DoNotOptimize(EscapeDecode(in.chars(), static_cast<int32_t>(in.size()),
                                                out.data(), static_cast<int32_t>(out.size())));
          benchmark::ClobberMemory();
        });
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
        state.counters["escaped"] = EscapedShare(raw, text);
        ReportVersus(state, dec, ns);
      });
    }
  }
}

// The comma expression runs the three registrations in this order while the program's statics are
// initialised; the value 0 itself has no use.
const int kRegistered = (BlowfishPairs(), Base64Pairs(), EscapePairs(), 0);

}  // namespace
