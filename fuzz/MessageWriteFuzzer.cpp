// The message write path: a sequence of AddItem, SetItem, AddLine, SetReturn and line moves
// decoded from the input, into a small exact-size buffer. After every call the text must stay
// zero-terminated inside the buffer (and shorter than bufferLen - 1 unless an error header was
// cut to fit), hold no zero byte, and a refused append must leave the text before it as it was.
// Values that were accepted are read back: an appended item by its column in the line being
// written, a set item by its field number, the header by the header reads. The whole sequence
// runs twice, the second time with the test hook that turns every short way off (the read
// cursor, the field hint, the write shortcuts): every result, error code and buffer byte must
// agree after each call.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/QdCache.h"
#include "common/QdCommon.h"
#include "fuzz/FuzzDict.h"
#include "fuzz/FuzzSupport.h"

namespace {

// VZ_FUZZ_TRACE=1 prints every call and the text after it, to read a finding.
bool Trace() {
  static const bool on = std::getenv("VZ_FUZZ_TRACE") != nullptr;
  return on;
}

constexpr uint16_t kStructs[] = {4, 5, 6, 7, 8, 9, 3, 0};

// A message whose searches can be made to run from the line's start every time.
class Message : public CQdCommon {
 public:
  using CQdCommon::CQdCommon;
  void SearchPlainly() { TEST_SearchPlainly(); }
};

// FNV-1a over bytes, to compare two runs without keeping their texts.
uint64_t Digest(uint64_t h, const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

class Writer {
 public:
  Writer(FuzzedDataProvider& in, CQdDict2* dict, uint32_t size, bool plain)
      : in_(in), buffer_(size), size_(size), cache_(), m_(dict, &cache_) {
    if (plain) m_.SearchPlainly();
    if (size) std::memset(buffer_.data(), '#', size);  // a missing terminator shows
    cache_.SetCacheItemAsBinary(11, reinterpret_cast<const unsigned char*>("42"), 2);
    if (in_.ConsumeBool()) cache_.SetCacheItemAsBinary(14, nullptr, 0);
  }

  CQdCommon& message() { return m_; }

  void Bind(bool noDict, uint16_t structID) {
    long r = noDict ? m_.CreateNoDict(buffer_.chars(), size_)
                    : m_.CreateStruct(structID, buffer_.chars(), size_);
    bound_ = r == 0;
    established_ = false;
    itemsValid_ = true;
    lineStart_ = 0;
    items_ = 0;
  }

  bool bound() const { return bound_; }

  void Step() {
    const std::string before = Text();
    const uint32_t usedBefore = m_.GetUsedBufferLen();
    const int op = in_.ConsumeIntegralInRange(0, 20);
    int r = 0;
    bool append = false;  // an AddItem call: a refusal keeps the text
    bool move = false;    // a line move: writes nothing
    switch (op) {
      case 0: {
        std::string v = Value();
        int coded = in_.ConsumeBool();
        r = m_.AddItemValue(v.c_str(), coded);
        append = true;
        if (r) Appended(std::string(v.c_str()), coded, coded);
        break;
      }
      case 1: {
        uint8_t v = in_.ConsumeIntegral<uint8_t>();
        r = m_.AddItemFlagValue(v);
        append = true;
        if (r) Appended(std::to_string(v), 0, 0);
        break;
      }
      case 2: {
        int32_t v = in_.ConsumeIntegral<int32_t>();
        r = m_.AddItemLongValue(v);
        append = true;
        if (r) Appended(std::to_string(v), 0, 0);
        break;
      }
      case 3: {
        std::string v = Value();
        r = m_.AddItemValue4X(v.c_str(), in_.ConsumeBool());
        append = true;
        if (r) Skip();
        break;
      }
      case 4:
      case 5: {
        std::string v = op == 4 ? Bytes() : Long();
        int enc = in_.ConsumeBool(), b64 = in_.ConsumeBool();
        ExactBytes src(v.data(), v.size());
        r = m_.AddItemBinaryValue(src.data(), static_cast<uint16_t>(v.size()), enc, b64);
        append = true;
        if (r) Appended(v, enc, b64);
        break;
      }
      case 6:
        r = m_.AddLine();
        append = true;
        if (r) {
          lineStart_ = m_.GetUsedBufferLen() - 1;
          items_ = 0;
          itemsValid_ = true;
        }
        break;
      case 7:
      case 8: {
        uint16_t field = Field();
        std::string v = op == 7 ? Value() : Long();
        int coded = in_.ConsumeBool();
        r = m_.SetItemValue(field, v.c_str(), coded);
        if (r) CheckSet(field, std::string(v.c_str()), coded, coded);
        Skip();
        break;
      }
      case 9: {
        uint16_t field = Field();
        int32_t v = in_.ConsumeIntegral<int32_t>();
        r = in_.ConsumeBool() ? m_.SetItemLongValue(field, v)
                              : m_.SetItemFlagValue(field, static_cast<uint8_t>(v));
        Skip();
        break;
      }
      case 10: {
        uint16_t field = Field();
        std::string v = Bytes();
        int enc = in_.ConsumeBool(), b64 = in_.ConsumeBool();
        ExactBytes src(v.data(), v.size());
        r = m_.SetItemBinaryValue(field, src.data(), static_cast<uint16_t>(v.size()), enc, b64);
        if (r) CheckSet(field, v, enc, b64);
        Skip();
        break;
      }
      case 11: {
        std::string v = Value();
        r = m_.SetItemValue4X(Field(), v.c_str(), in_.ConsumeBool());
        Skip();
        break;
      }
      case 12:
      case 13:
      case 14: {
        int32_t number = in_.ConsumeIntegral<int32_t>(), total = in_.ConsumeIntegral<int32_t>();
        std::string message = Value();
        const bool noMessage = in_.ConsumeBool();
        if (op == 12) {
          r = m_.SetReturn(number, noMessage ? nullptr : message.c_str(), total);
        } else if (op == 13) {
          CQdCookies cookies;
          for (int i = in_.ConsumeIntegralInRange(0, 3); i > 0; --i) {
            std::string value = Value();
            cookies.AddCookies(in_.ConsumeIntegral<uint16_t>(), value.c_str());
          }
          std::string page = Value();
          r = m_.SetReturn2(number, message.c_str(), total, in_.ConsumeBool() ? &cookies : nullptr,
                            in_.ConsumeBool() ? page.c_str() : nullptr);
        } else {
          std::string cookies = Bytes();
          std::string page = Value();
          ExactBytes raw(cookies.data(), cookies.size());
          r = m_.SetReturn3(number, message.c_str(), total, raw.chars(),
                            in_.ConsumeIntegralInRange<int32_t>(-1, int32_t(cookies.size())),
                            in_.ConsumeBool() ? page.c_str() : nullptr);
        }
        if (bound_) established_ = true;
        if (r) {
          VZ_FUZZ_CHECK(m_.GetReturnNo() == number && m_.GetTotalReturn() == total);
          if (op != 12 || !noMessage) {
            ExactBytes out(message.size() + 2);  // size 1 reads nothing (capacity 0)
            const char* got = m_.GetErrmsg(out.chars(), static_cast<uint16_t>(out.size()));
            if (Trace()) {
              std::fprintf(stderr, "header message \"%s\" read \"%s\", text \"%s\"\n",
                           message.c_str(), got ? got : "<null>", Text().c_str());
            }
            VZ_FUZZ_CHECK(got && std::string(got) == std::string(message.c_str()));
          }
        } else if (bound_) {
          // The error header, cut to the buffer when it does not fit.
          VZ_FUZZ_CHECK(m_.GetLastFatalError() != 0);
          if (m_.GetUsedBufferLen() > 3) VZ_FUZZ_CHECK(m_.GetReturnNo() == -2);
        }
        cut_ = !r;
        Skip();
        break;
      }
      case 15:
        move = true;
        r = in_.ConsumeBool() ? m_.MoveNext()
                              : m_.MoveToLine(in_.ConsumeIntegralInRange<uint16_t>(0, 5));
        Skip();
        break;
      case 16:
        m_.InitBuffer();
        if (size_ > 0 && bound_) established_ = true;
        cut_ = false;
        lineStart_ = 0;
        items_ = 0;
        itemsValid_ = true;
        break;
      case 17:
        r = m_.FillCacheAndAddLine();
        Skip();
        break;
      case 18: {
        // A nested message of structure 9, from its own small buffer.
        ExactBytes inner(64);
        CQdCommon nested(m_.GetDict());
        if (m_.GetDict() && nested.CreateStruct(9, inner.chars(), 64) == 0) {
          nested.InitBuffer();
          std::string v = Value();
          nested.AddItemValue(v.c_str());
          nested.AddLine();
          r = m_.AddItemQdCommonValue(&nested);
        }
        // Not an append that keeps the text on refusal: its first items stay when a later one
        // is refused.
        Skip();
        break;
      }
      case 19:
        Bind(in_.ConsumeBool(), kStructs[in_.ConsumeIntegralInRange(0, 7)]);
        return;
      case 20: {
        // Texts at the length limits of the item operations.
        const bool pending = m_.GetLastFatalError() != 0;
        size_t n = in_.PickValueInArray({65534u, 65535u, 65536u, 49149u, 49150u, 65526u, 65527u});
        std::string v(n, static_cast<char>(in_.ConsumeIntegralInRange('A', 'z')));
        append = in_.ConsumeBool();
        r = append ? m_.AddItemValue(v.c_str(), in_.ConsumeBool())
                   : m_.SetItemValue(Field(), v.c_str(), in_.ConsumeBool());
        // Too long: fatal 6, except that an append with an error pending refuses at once.
        if (n >= 65535)
          VZ_FUZZ_CHECK(r == 0 && (m_.GetLastFatalError() == 6 || (append && pending)));
        Skip();
        break;
      }
    }
    // Anything written (a refused set may still lay its line out) is terminated.
    if (bound_ && ((r && !move) || m_.GetUsedBufferLen() != usedBefore)) established_ = true;
    if (Trace()) {
      std::fprintf(stderr, "op %d -> %d, fatal %u, text \"%s\"\n", op, r, m_.GetLastFatalError(),
                   Text().c_str());
    }
    Check(before, append && !r);
    last_ = r;
  }

  // What a step left: its result, the error codes, the current line and every buffer byte.
  uint64_t State() {
    uint32_t facts[5] = {static_cast<uint32_t>(last_), m_.GetLastFatalError(),
                         m_.GetLastCommonError(), m_.GetUsedBufferLen(), m_.GetLineOffset(1)};
    return Digest(Digest(14695981039346656037ull, facts, sizeof facts), buffer_.data(), size_);
  }

 private:
  std::string Text() {
    if (!bound_ || !established_) return std::string();
    return std::string(m_.GetBufferAddress(), m_.GetUsedBufferLen() - 1);
  }

  void Check(const std::string& before, bool refusedAppend) {
    if (!bound_) return;
    VZ_FUZZ_CHECK(m_.GetBufferAddress() == buffer_.chars() && m_.GetMaxBufferLen() == size_);
    if (!established_) return;
    const uint32_t textLen = m_.GetUsedBufferLen() - 1;
    VZ_FUZZ_CHECK(textLen < size_);
    if (!cut_ && textLen > 0) VZ_FUZZ_CHECK(uint64_t(textLen) + 2 <= size_);
    VZ_FUZZ_CHECK(buffer_.data()[textLen] == 0);
    VZ_FUZZ_CHECK(std::memchr(buffer_.data(), 0, textLen) == nullptr);
    if (refusedAppend) VZ_FUZZ_CHECK(Text() == before);
  }

  // A refused or layout-changing call: the items of the line can no longer be counted.
  void Skip() { itemsValid_ = false; }

  // The item just appended is column items_ of the line at lineStart_: read it back.
  void Appended(const std::string& value, int enc, int b64) {
    if (!itemsValid_) return;
    const uint16_t column = items_++;
    // One byte more than the value: a capacity of 0 refuses, and a longer value would be cut.
    ExactBytes out(value.size() + 1);
    uint16_t length = 0;
    int r = m_.GetItemBinaryValueWithMapper(column, static_cast<uint16_t>(out.size()), out.data(),
                                            &length, enc, b64, lineStart_, 0);
    if (Trace()) {
      std::fprintf(stderr, "appended column %u (%zu bytes, flags %d %d) at %u: read %d, %u bytes\n",
                   column, value.size(), enc, b64, lineStart_, r, length);
    }
    VZ_FUZZ_CHECK(r == 1 && length == value.size() && SameBytes(out.data(), value.data(), length));
  }

  // The value just set by field number reads back by field number from the current line.
  void CheckSet(uint16_t field, const std::string& value, int enc, int b64) {
    ExactBytes out(value.size() + 1);
    uint16_t length = 0;
    int r = m_.GetItemBinaryValueFromID(field, static_cast<uint16_t>(out.size()), out.data(),
                                        &length, enc, b64);
    VZ_FUZZ_CHECK(r == 1 && length == value.size() && SameBytes(out.data(), value.data(), length));
  }

  uint16_t Field() {
    const tagQDSTRUCT_INFO* info = m_.GetStructInfo();
    if (info && info->wFieldNum && in_.ConsumeBool()) {
      return info->pwFieldID[in_.ConsumeIntegralInRange<uint16_t>(0, info->wFieldNum - 1)];
    }
    return in_.PickValueInArray({uint16_t(10), uint16_t(11), uint16_t(20), uint16_t(999)});
  }
  std::string Value() { return in_.ConsumeRandomLengthString(40); }
  std::string Bytes() { return in_.ConsumeRandomLengthString(300); }
  std::string Long() {
    std::string v(in_.ConsumeIntegralInRange<size_t>(0, 3000), '\0');
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<char>(i * 7);
    return v;
  }

  FuzzedDataProvider& in_;
  ExactBytes buffer_;
  uint32_t size_;
  CQdCache cache_;
  Message m_;
  int last_ = 0;
  bool bound_ = false;
  bool established_ = false;  // the text has been written once: it is terminated from now on
  bool cut_ = false;          // the last header call wrote an error header, possibly cut
  bool itemsValid_ = true;
  uint32_t lineStart_ = 0;
  uint16_t items_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint64_t> states[2];
  for (int plain = 0; plain < 2; ++plain) {
    FuzzedDataProvider in(data, size);
    CQdDict2* dict = in.ConsumeBool() ? &fuzzdict::Mapped() : &fuzzdict::Plain();
    uint32_t bufferSize = in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, 64)
                                           : in.ConsumeIntegralInRange<uint32_t>(0, 70000);
    Writer w(in, dict, bufferSize, plain == 1);
    w.Bind(in.ConsumeIntegralInRange(0, 7) == 0, kStructs[in.ConsumeIntegralInRange(0, 7)]);
    for (int steps = 0; steps < 64 && in.remaining_bytes() > 0; ++steps) {
      w.Step();
      states[plain].push_back(w.State());
    }
  }
  VZ_FUZZ_CHECK(states[0] == states[1]);
  return 0;
}
