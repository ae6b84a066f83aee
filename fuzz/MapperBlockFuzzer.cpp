// The mapper block over any bytes, in the place it has in a dictionary image: behind the image
// and trailer of a filled dictionary (fuzz/FuzzDict.h). The import reads exactly the input; an
// accepted mapping is looked up and used by messages, whose item operations must turn displayed
// columns into the dictionary columns the block names, as a bare CFieldsMapper reads them from
// the same bytes: each value set through a displayed column lands at that dictionary column, and
// each displayed column reads it back. The mapping exports to the very bytes it was read from,
// and the bare mapper reads and writes the block the same way.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzDict.h"
#include "fuzz/FuzzDictUse.h"
#include "fuzz/FuzzSupport.h"
#include "mapper/FieldsMapper.h"

namespace {

// The filled dictionary's image up to its mapper block.
const std::vector<unsigned char>& Prefix() {
  static const std::vector<unsigned char> prefix = [] {
    std::vector<unsigned char> image(8192);
    uint32_t used = 0;
    VZ_FUZZ_CHECK(fuzzdict::Plain().ExportCommonAndGetUsed(image.data(), 8192, used) == 1);
    image.resize(used - 4);  // the empty block of an unmapped dictionary
    return image;
  }();
  return prefix;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::vector<unsigned char>& prefix = Prefix();

  // The block alone, in a mapper of its own.
  CQdDict2 owner;
  fuzzdict::Fill(owner);
  CFieldsMapper mapper(&owner);
  int alone = 0;
  {
    ExactBytes block(data, size);
    uint32_t used = 0xDEADBEEF;
    const int r = mapper.ImportMapper(block.data(), static_cast<uint32_t>(size), used);
    alone = r;
    VZ_FUZZ_CHECK(r ? used <= size : used == 0);
    for (uint16_t s = 0; s < 12; ++s) {
      uint16_t count = 0, field = 0, column = 0;
      mapper.MappedFieldNum(s, count);
      mapper.MappedFieldID(s, 0, field);
      mapper.MapFieldIndex(s, column);
      fuzzuse::Touch(mapper.FindMappedStruct(s));
      mapper.FindMappedField(s);
    }
    if (r) {
      ExactBytes out(used);
      uint32_t again = 0;
      VZ_FUZZ_CHECK(mapper.ExportMapper(out.data(), used, again) == 1 && again == used);
      VZ_FUZZ_CHECK(SameBytes(out.data(), data, used));
      if (used) VZ_FUZZ_CHECK(mapper.ExportMapper(out.data(), used - 1, again) == 0 && again == 0);
    }
  }

  // The block in a dictionary image.
  ExactBytes image(prefix.size() + size);
  std::memcpy(image.data(), prefix.data(), prefix.size());
  if (size) std::memcpy(image.data() + prefix.size(), data, size);
  CQdDict2 d;
  uint32_t used = 0;
  const int r = d.ImportCommonAndGetUsed(image.data(), static_cast<uint32_t>(image.size()), used);
  fuzzuse::Lookups(d);
  if (r) {
    // The same bytes are the same mapping.
    VZ_FUZZ_CHECK(alone == 1);
    fuzzuse::Messages(d, &mapper);
    ExactBytes out(used);
    uint32_t again = 0;
    VZ_FUZZ_CHECK(d.ExportCommonAndGetUsed(out.data(), used, again) == 1 && again == used);
    VZ_FUZZ_CHECK(SameBytes(out.data(), image.data(), used));
  }
  mapper.Reset();  // the mapper's destructor releases nothing: its owner resets it first
  return 0;
}
