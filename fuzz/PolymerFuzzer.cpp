// CPolymer opened with Create over bytes from the input (an exact-size caller buffer), then a
// sequence of SetData, SetString, DelData and lookups decoded from the rest, next to a plain
// model of the entries. Create must accept exactly the containers whose lengths add up; after
// every call the count, the index slots in use and the data area in the buffer must be the
// model's layout, and every result and value read must be the model's. No call of the container
// may allocate.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/Coding.h"
#include "fuzz/FuzzSupport.h"
#include "stream/Polymer.h"

using vz::LoadU32;

namespace {

struct Model {
  struct Entry {
    unsigned char key;
    std::string blob;
  };
  std::vector<Entry> entries;
  uint32_t capacity = 0;

  static uint32_t Slots(size_t count) {
    return count <= 4 ? 4 : static_cast<uint32_t>((count + 3) / 4 * 4);
  }
  uint32_t Used() const {
    uint64_t used = 1 + 5ull * Slots(entries.size());
    for (const Entry& e : entries) used += e.blob.size();
    return static_cast<uint32_t>(used);
  }
  int Find(unsigned char key) const {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].key == key) return static_cast<int>(i);
    }
    return -1;
  }
  // SetData as the container does it: replace in place, or append a new last entry.
  bool Set(unsigned char key, const std::string& blob) {
    const int i = Find(key);
    const uint64_t used = Used();
    if (i >= 0) {
      if (used - entries[i].blob.size() + blob.size() > capacity) return false;
      entries[i].blob = blob;
      return true;
    }
    if (entries.size() == 252) return false;
    const uint32_t grow = entries.size() == Slots(entries.size()) ? 20 : 0;
    if (used + blob.size() + grow > capacity) return false;
    entries.push_back({key, blob});
    return true;
  }

  // The container read back from a buffer, as Create validates it.
  bool Open(const unsigned char* buffer, uint32_t used) {
    entries.clear();
    if (used < 1) return false;
    const uint32_t count = buffer[0];
    if (count > 252) return false;
    const uint64_t index = 1 + 5ull * Slots(count);
    if (index > used) return false;
    uint64_t total = index;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t length = LoadU32(buffer + 1 + 5 * i + 1);
      if (length > used) return false;
      total += length;
      if (total > used) return false;
    }
    if (total != used) return false;
    uint64_t at = index;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t length = LoadU32(buffer + 1 + 5 * i + 1);
      entries.push_back(
          {buffer[1 + 5 * i], std::string(reinterpret_cast<const char*>(buffer + at), length)});
      at += length;
    }
    return true;
  }

  // The meaningful bytes of the container: count, slots in use, data area.
  void CheckLayout(const unsigned char* buffer) const {
    VZ_FUZZ_CHECK(buffer[0] == entries.size());
    uint64_t at = 1 + 5ull * Slots(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      VZ_FUZZ_CHECK(buffer[1 + 5 * i] == entries[i].key);
      VZ_FUZZ_CHECK(LoadU32(buffer + 1 + 5 * i + 1) == entries[i].blob.size());
      VZ_FUZZ_CHECK(SameBytes(buffer + at, entries[i].blob.data(), entries[i].blob.size()));
      at += entries[i].blob.size();
    }
  }
};

// One call of the container, with every allocation refused: it must not try one (it works in
// the caller's buffer only).
template <typename Call>
auto Alone(Call call) {
  NoAllocation none;
  auto r = call();
  VZ_FUZZ_CHECK(!none.Disarm());
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint32_t capacity = in.ConsumeIntegralInRange<uint32_t>(0, 2048);
  ExactBytes buffer(capacity);
  std::vector<unsigned char> content =
      in.ConsumeBytes<unsigned char>(in.ConsumeIntegralInRange<size_t>(0, capacity));
  if (capacity) std::memset(buffer.data(), 0xA5, capacity);
  if (!content.empty()) std::memcpy(buffer.data(), content.data(), content.size());
  const bool fresh = in.ConsumeBool();
  const uint32_t used =
      fresh ? 0
            : (in.ConsumeBool() ? static_cast<uint32_t>(content.size())
                                : in.ConsumeIntegralInRange<uint32_t>(0, capacity + 2));

  Model model;
  model.capacity = capacity;
  CPolymer p;
  VZ_FUZZ_CHECK(p.SetData(1, nullptr, 0, nullptr) == 0 && p.GetDataAddr(1) == nullptr);
  const int created = Alone([&] { return p.Create(buffer.data(), capacity, used); });
  bool expected;
  if (used > capacity) {
    expected = false;
  } else if (used == 0) {
    expected = capacity >= 21;
    for (uint32_t i = 0; i < capacity; ++i) VZ_FUZZ_CHECK(buffer.data()[i] == 0);
  } else {
    expected = model.Open(buffer.data(), used);
  }
  VZ_FUZZ_CHECK(created == (expected ? 1 : 0));
  if (!created) {
    VZ_FUZZ_CHECK(p.IsDataExist(0) == 0 && p.GetDataLength(0) == 0xFFFFFFFF);
    return 0;
  }
  VZ_FUZZ_CHECK(p.GetUsedLength() == model.Used());

  while (in.remaining_bytes() > 0) {
    const unsigned char key = in.ConsumeIntegralInRange<unsigned char>(0, 12);
    switch (in.ConsumeIntegralInRange(0, 6)) {
      case 0: {
        std::string blob = in.ConsumeRandomLengthString(200);
        if (in.ConsumeBool()) blob.assign(in.ConsumeIntegralInRange<size_t>(0, 1200), 'z');
        ExactBytes src(blob.data(), blob.size());
        tagPOLYMERINFO info{};
        const bool existed = model.Find(key) >= 0;
        const bool want = model.Set(key, blob);
        VZ_FUZZ_CHECK(Alone([&] {
                        return p.SetData(key, src.data(), static_cast<uint32_t>(blob.size()),
                                         &info);
                      }) == (want ? 1 : 0));
        if (want && !existed) {
          VZ_FUZZ_CHECK(info.pdwUsedLength && *info.pdwUsedLength == p.GetUsedLength());
          VZ_FUZZ_CHECK(info.pbyData == p.GetDataAddr(key) && info.dwDataLength == blob.size());
          VZ_FUZZ_CHECK(info.dwMaxDataLength == capacity - p.GetUsedLength() + blob.size());
        } else {
          VZ_FUZZ_CHECK(info.pdwUsedLength == nullptr && info.pbyData == nullptr);
        }
        break;
      }
      case 1: {
        // A blob copied from another blob of the same buffer.
        const unsigned char from = in.ConsumeIntegralInRange<unsigned char>(0, 12);
        const int i = model.Find(from);
        if (i < 0) break;
        const std::string blob = model.entries[i].blob;
        const bool want = model.Set(key, blob);
        VZ_FUZZ_CHECK(Alone([&] {
                        return p.SetData(key, p.GetDataAddr(from),
                                         static_cast<uint32_t>(blob.size()), nullptr);
                      }) == (want ? 1 : 0));
        break;
      }
      case 2: {
        std::string text = in.ConsumeRandomLengthString(100);
        const int32_t maxSize = in.ConsumeIntegralInRange<int32_t>(-2, 120);
        const bool measured = in.ConsumeBool();
        int32_t length = measured ? -1 : static_cast<int32_t>(text.size());
        ExactBytes src(text.c_str(), text.size() + (measured ? 1 : 0));
        std::string stored = measured ? std::string(text.c_str()) : text;
        if (maxSize > 0 && stored.size() >= size_t(maxSize)) stored.resize(size_t(maxSize) - 1);
        stored.push_back('\0');
        const bool want = model.Set(key, stored);
        VZ_FUZZ_CHECK(Alone([&] { return p.SetString(key, maxSize, src.chars(), length); }) ==
                      (want ? 1 : 0));
        break;
      }
      case 3: {
        const int i = model.Find(key);
        VZ_FUZZ_CHECK(Alone([&] { return p.DelData(key); }) == (i >= 0 ? 1 : 0));
        if (i >= 0) model.entries.erase(model.entries.begin() + i);
        break;
      }
      case 4: {
        const int i = model.Find(key);
        const uint32_t room = in.ConsumeIntegralInRange<uint32_t>(0, 300);
        ExactBytes dst(room);
        const uint32_t got = Alone([&] { return p.GetData(key, dst.data(), room); });
        if (i < 0 || model.entries[i].blob.size() > room) {
          VZ_FUZZ_CHECK(got == 0xFFFFFFFF);
          for (uint32_t k = 0; k < room; ++k) VZ_FUZZ_CHECK(dst.data()[k] == 0);
        } else {
          VZ_FUZZ_CHECK(got == model.entries[i].blob.size());
          VZ_FUZZ_CHECK(SameBytes(dst.data(), model.entries[i].blob.data(), got));
        }
        break;
      }
      case 5: {
        // A second view, opened again over the same bytes, sees the same container.
        NoAllocation none;
        CPolymer view;
        VZ_FUZZ_CHECK(view.Create(buffer.data(), capacity, p.GetUsedLength()) == 1);
        CPolymer copy(view);
        copy = p;
        VZ_FUZZ_CHECK(!none.Disarm());
        VZ_FUZZ_CHECK(copy.GetUsedLength() == p.GetUsedLength());
        break;
      }
      case 6:
        break;
    }
    // Lookups of every key agree with the model, and the bytes are its layout.
    VZ_FUZZ_CHECK(p.GetUsedLength() == model.Used() && model.Used() <= capacity);
    model.CheckLayout(buffer.data());
    for (unsigned char k = 0; k <= 12; ++k) {
      const int i = model.Find(k);
      VZ_FUZZ_CHECK(p.IsDataExist(k) == (i >= 0 ? 1 : 0));
      VZ_FUZZ_CHECK(p.GetDataLength(k) ==
                    (i >= 0 ? model.entries[i].blob.size() : uint32_t(0xFFFFFFFF)));
      unsigned char* addr = p.GetDataAddr(k);
      if (i < 0) {
        VZ_FUZZ_CHECK(addr == nullptr);
        continue;
      }
      VZ_FUZZ_CHECK(addr >= buffer.data() &&
                    addr + model.entries[i].blob.size() <= buffer.data() + model.Used());
      VZ_FUZZ_CHECK(SameBytes(addr, model.entries[i].blob.data(), model.entries[i].blob.size()));
    }
  }
  return 0;
}
