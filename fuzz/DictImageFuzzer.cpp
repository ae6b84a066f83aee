// The dictionary image over any bytes: ImportCommonAndGetUsed reads exactly the input and
// reports no more than it was given. What it accepted is looked up and used by a message, whose
// values must read back at the columns the image's mapper block names (read by a mapper of its
// own), and exported again: to the very bytes it read when the image was complete (mapper block
// included), and in any case to an image that imports and exports to itself. Now and then one
// allocation of the import fails: the import then fails, and what it left behind is usable.
#include <cstdint>
#include <vector>

#include "dict/QdDict2.h"
#include "fuzz/FuzzDictUse.h"
#include "fuzz/FuzzSupport.h"
#include "mapper/FieldsMapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  ExactBytes image(data, size);
  const uint32_t n = static_cast<uint32_t>(size);

  CQdDict2 d(0x0203, 9);
  uint32_t used = 0xDEADBEEF;
  MaybeFailAllocation fail(data, size, 0, 64);
  const int r = d.ImportCommonAndGetUsed(image.data(), n, used);
  const bool refused = fail.Disarm();
  VZ_FUZZ_CHECK(SameBytes(image.data(), data, size));
  fuzzuse::Lookups(d);  // whatever an import left behind can be looked up
  if (refused) {
    // Memory that could not be had fails the import, with what it had read left behind.
    VZ_FUZZ_CHECK(r == 0 && used == 0);
    fuzzuse::Messages(d);
    return 0;
  }
  if (!r) {
    VZ_FUZZ_CHECK(used == 0);
    return 0;
  }
  VZ_FUZZ_CHECK(used <= n);

  // The base image alone, read by the base class, ends where the trailer begins.
  CQdDict2 base;
  uint32_t b = 0;
  VZ_FUZZ_CHECK(base.ImportCommonSafe(image.data(), n, b) == 1 && b <= used);
  VZ_FUZZ_CHECK(used == b || used == b + 2 || used == b + 4 || used >= b + 12);

  // The mapping the image holds: its mapper block, behind the eight bytes after the base image,
  // read alone; none when the image stops short of it.
  CQdDict2 owner;
  CFieldsMapper named(&owner);
  if (used >= b + 12) {
    uint32_t block = 0;
    VZ_FUZZ_CHECK(named.ImportMapper(image.data() + b + 8, used - b - 8, block) == 1 &&
                  block == used - b - 8);
  }
  fuzzuse::Messages(d, &named);
  named.Reset();  // the mapper's destructor releases nothing: its owner resets it first

  if (used >= b + 12) {
    // A complete image: it exports to the same bytes, and not into one byte less.
    ExactBytes out(used);
    uint32_t again = 0;
    VZ_FUZZ_CHECK(d.ExportCommonAndGetUsed(out.data(), used, again) == 1 && again == used);
    VZ_FUZZ_CHECK(SameBytes(out.data(), image.data(), used));
    ExactBytes small(used - 1);
    VZ_FUZZ_CHECK(d.ExportCommonAndGetUsed(small.data(), used - 1, again) == 0 && again == 0);
  }

  // Export, import into a fresh dictionary, export again: the same image.
  std::vector<unsigned char> first(size_t(used) + 4096);
  uint32_t e1 = 0;
  if (!d.ExportCommonAndGetUsed(first.data(), static_cast<uint32_t>(first.size()), e1)) return 0;
  ExactBytes exported(first.data(), e1);
  CQdDict2 copy;
  uint32_t i2 = 0;
  VZ_FUZZ_CHECK(copy.ImportCommonAndGetUsed(exported.data(), e1, i2) == 1 && i2 == e1);
  ExactBytes second(e1);
  uint32_t e2 = 0;
  VZ_FUZZ_CHECK(copy.ExportCommonAndGetUsed(second.data(), e1, e2) == 1 && e2 == e1);
  VZ_FUZZ_CHECK(SameBytes(second.data(), exported.data(), e1));
  VZ_FUZZ_CHECK(copy.GetVersion() == d.GetVersion() && copy.GetBuildNo() == d.GetBuildNo());
  return 0;
}
