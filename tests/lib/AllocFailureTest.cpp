// Every allocation of every allocating operation fails in turn: the operation runs with its 1st,
// 2nd, 3rd ... allocation refused until a run reaches no refusal, and each run must not crash,
// must release all it took, must give the result the operation promises for exhausted memory
// and must leave its object unchanged or in exactly the state its contract describes.
//
// The refusals come from the test program's allocation seam (tests/support/FailingAlloc.h), which
// ELF builds link; elsewhere this file is empty.
#ifdef VZ_FAILING_ALLOC

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "TestModules.h"
#include "capi/vivozuzar_c.h"
#include "codec/Scratch.h"
#include "common/QdCache.h"
#include "common/QdCommon.h"
#include "mapper/FieldsMapper.h"
#include "module/ModuleLoader.h"
#include "stream/Polymer.h"
#include "tests/support/DictFixtures.h"
#include "tests/support/FailingAlloc.h"
#include "tests/support/TextFile.h"
#include "xml/XmlDocument.h"

using vz::CXmlDocument;

namespace {

using vz_test::FailingAlloc;
using vz_test::FailNthAllocation;

// Runs round(n) for n = 1, 2, 3, ... until a round reaches no refusal; round arms the seam with
// FailNthAllocation(n) around the operation alone and returns whether the refusal was reached.
// Every round, set-up and tear-down included, must release what it took. Returns the number of
// allocations the operation makes (the failure points), and prints it for the record. An
// operation that reaches no failure point fails the case: its checks of a refusal never ran (a
// case changed so that it no longer allocates, or a seam that no longer sees the allocations,
// would otherwise pass without checking anything).
unsigned EveryAllocationFails(const char* name, const std::function<bool(uint64_t)>& round) {
  for (uint64_t n = 1; n < 100000; ++n) {
    const int64_t live = FailingAlloc::Live();
    bool hit = false;
    try {
      hit = round(n);
    } catch (...) {
      ADD_FAILURE() << name << ": an exception escaped with allocation " << n << " refused";
    }
    EXPECT_EQ(FailingAlloc::Live(), live) << name << ": blocks not released, allocation " << n;
    if (!hit) {
      std::printf("[alloc-failure] %s: %u failure points\n", name, unsigned(n - 1));
      EXPECT_GE(n - 1, 1u) << name << ": no allocation was refused, so no refusal was checked";
      return static_cast<unsigned>(n - 1);
    }
  }
  ADD_FAILURE() << name << ": never completes";
  return 0;
}

// What a dictionary holds: the field records (all 35 bytes), the structures in order with
// their lists, version and build number, and the mapped view of every structure.
struct DictState {
  std::vector<std::string> fields;
  std::vector<std::pair<uint16_t, std::vector<uint16_t>>> structs;
  bool operator==(const DictState& o) const { return fields == o.fields && structs == o.structs; }
};

DictState StateOf(const TestDict& d) {
  DictState s;
  for (uint16_t id : d.FieldIDs())
    s.fields.emplace_back(reinterpret_cast<const char*>(d.GetFieldInfoNoMapping(id)),
                          sizeof(tagFIELDINFO));
  for (uint16_t i = 0; i < d.GetStructNum(); ++i) {
    const uint16_t id = d.GetStructID(i);
    s.structs.emplace_back(id, d.List(id));
  }
  return s;
}

// Every lookup of every structure and column answers without touching freed memory.
void WalkLookups(const CQdDict2& d) {
  for (uint16_t i = 0; i < d.GetStructNum(); ++i) {
    const uint16_t id = d.GetStructID(i);
    for (uint16_t c = 0; c <= d.GetFieldNum(id); ++c) {
      const uint16_t f = d.GetFieldID(id, c);
      if (const tagFIELDINFO* info = d.GetFieldInfo(f)) {
        EXPECT_EQ(uint16_t(info->wFieldID), f);
      }
    }
  }
}

void Fill(TestDict& d) {
  d.Build({10, 11, 12, 13, 5260}, {{4, {10, 5260, 11}}, {5, {12}}, {6, {}}, {9, {13}}});
}

// ---- the registry --------------------------------------------------------------------------

struct RegistryCase {
  const char* name;
  std::function<int(TestDict&)> op;
  // The state a refused allocation n leaves, from the state before.
  std::function<DictState(const DictState&, uint64_t)> refused;
};

DictState Unchanged(const DictState& s, uint64_t) {
  return s;
}

DictState WithoutList(DictState s, uint16_t structID) {
  for (auto& e : s.structs)
    if (e.first == structID) {
      e.second.clear();
      break;
    }
  return s;
}

TEST(AllocationFailure, RegistryCallsReportAndKeepTheirDocumentedState) {
  const std::vector<tagFIELDINFO> more = Fields({20, 21});
  const uint16_t newStructs[] = {30, 31};
  const uint16_t list[] = {10, 13};
  const uint16_t extra[] = {13};
  const RegistryCase cases[] = {
      {"RegisterFieldInfo", [&](TestDict& d) { return d.RegisterFieldInfo(more.data(), 2); },
       [](DictState s, uint64_t) {
         s.fields.clear();  // the replacing form empties its table
         return s;
       }},
      {"RegisterFieldInfoNonStd",
       [&](TestDict& d) { return d.RegisterFieldInfoNonStd(more.data(), 2); }, Unchanged},
      {"RegisterStruct", [&](TestDict& d) { return d.RegisterStruct(newStructs, 2); },
       [](DictState s, uint64_t) {
         s.structs.clear();
         return s;
       }},
      {"RegisterStructNonStd", [&](TestDict& d) { return d.RegisterStructNonStd(newStructs, 2); },
       Unchanged},
      {"RegisterStructField", [&](TestDict& d) { return d.RegisterStructField(6, list, 2); },
       Unchanged},
      {"OverrideAnswerStructField",
       [&](TestDict& d) { return d.OverrideAnswerStructField(9, list, 2); },
       [](const DictState& s, uint64_t) { return WithoutList(s, 9); }},
      // The new list is built first (refused: nothing changed), then stored by the replacing
      // worker (refused: the structure is left without a list).
      {"OverrideRequestStructField",
       [&](TestDict& d) { return d.OverrideRequestStructField(4, extra, 1, 0); },
       [](const DictState& s, uint64_t n) { return n == 1 ? s : WithoutList(s, 4); }},
      {"CompressDict", [](TestDict& d) { return d.CompressDict(); }, Unchanged},
  };
  for (const RegistryCase& c : cases) {
    const unsigned points = EveryAllocationFails(c.name, [&](uint64_t n) {
      TestDict d;
      Fill(d);
      const DictState before = StateOf(d);
      FailNthAllocation fail(n);
      const int r = c.op(d);
      const bool hit = fail.Disarm();
      if (hit) {
        EXPECT_EQ(r, 0) << c.name << " " << n;
        EXPECT_TRUE(StateOf(d) == c.refused(before, n)) << c.name << " " << n;
      } else {
        EXPECT_EQ(r, 1) << c.name;
      }
      WalkLookups(d);
      return hit;
    });
    EXPECT_GE(points, 1u) << c.name;
  }
}

// A dictionary whose mapper could not be created still works without a mapping, and a later
// mapping load creates the mapper.
TEST(AllocationFailure, DictionaryConstructionWithoutItsMapper) {
  const std::string mapper = SourceFile("examples/quote-mapper.xml");
  EveryAllocationFails("CQdDict2 constructor", [&](uint64_t n) {
    FailNthAllocation fail(n);
    TestDict d(3, 4);
    const bool hit = fail.Disarm();
    EXPECT_EQ(d.Mapper() == nullptr, hit);
    EXPECT_EQ(d.GetVersion(), 3);
    Fill(d);
    WalkLookups(d);
    EXPECT_EQ(d.LoadFieldsMapper(mapper.c_str(), 1), 1);
    EXPECT_NE(d.Mapper(), nullptr);
    return hit;
  });
  // The time-stamp form also copies its text: without the copy the text counts as unparsed.
  EveryAllocationFails("CQdDict2 time-stamp constructor", [&](uint64_t n) {
    FailNthAllocation fail(n);
    TestDict d("2010-01-01 00:00:00");
    const bool hit = fail.Disarm();
    TestDict reference("2010-01-01 00:00:00");
    // The mapper comes first, then the copy of the text.
    EXPECT_EQ(d.Mapper() == nullptr, hit && n == 1);
    const bool parsed = !hit || n == 1;
    EXPECT_EQ(d.GetVersion(), parsed ? reference.GetVersion() : 0);
    EXPECT_EQ(d.GetBuildNo(), parsed ? reference.GetBuildNo() : 0);
    return hit;
  });
}

// ---- the image, the dictionary file and the mapper file ------------------------------------

// The quote dictionary of the examples with its mapping, as a full image.
std::vector<unsigned char> QuoteImage(TestDict& source) {
  EXPECT_EQ(source.ImportFromXML(SourceFile("examples/quote-dict.xml").c_str()), 1);
  EXPECT_EQ(source.LoadFieldsMapper(SourceFile("examples/quote-mapper.xml").c_str(), 1), 1);
  std::vector<unsigned char> image(1 << 20);
  uint32_t used = 0;
  EXPECT_EQ(source.ExportCommonAndGetUsed(image.data(), uint32_t(image.size()), used), 1);
  image.resize(used);
  return image;
}

TEST(AllocationFailure, ImageImportLeavesWhatItHadRead) {
  TestDict source(0x0102, 0x0304);
  source.SetReserved(77);
  const std::vector<unsigned char> image = QuoteImage(source);
  const DictState full = StateOf(source);
  ASSERT_GT(full.structs.size(), 2u);
  const unsigned points = EveryAllocationFails("ImportCommonAndGetUsed", [&](uint64_t n) {
    TestDict d(9, 9);
    Fill(d);
    uint32_t used = 12345;
    FailNthAllocation fail(n);
    const int r = d.ImportCommonAndGetUsed(image.data(), uint32_t(image.size()), used);
    const bool hit = fail.Disarm();
    const DictState got = StateOf(d);
    if (!hit) {
      EXPECT_EQ(r, 1);
      EXPECT_EQ(used, image.size());
      EXPECT_TRUE(got == full);
      return false;
    }
    EXPECT_EQ(r, 0) << n;
    EXPECT_EQ(used, 0u) << n;
    // Nothing, the field table alone, or the structures read so far and then empty records.
    EXPECT_TRUE(got.fields.empty() || got.fields == full.fields) << n;
    if (got.fields.empty()) {
      EXPECT_TRUE(got.structs.empty()) << n;
    }
    if (!got.structs.empty()) {
      EXPECT_EQ(got.structs.size(), full.structs.size()) << n;
      bool empties = false;
      for (size_t i = 0; i < got.structs.size() && i < full.structs.size(); ++i) {
        const bool empty = got.structs[i].first == 0 && got.structs[i].second.empty();
        if (!empty) {
          EXPECT_FALSE(empties) << n << " structure " << i << " after an empty one";
        }
        if (!empty) {
          EXPECT_TRUE(got.structs[i] == full.structs[i]) << n << " structure " << i;
        }
        empties = empties || empty;
      }
      // Version and build number are read after the tables, and only once they are whole.
      if (empties) {
        EXPECT_TRUE(d.GetVersion() == 0 && d.GetBuildNo() == 0) << n;
      }
    }
    WalkLookups(d);
    return true;
  });
  EXPECT_GE(points, full.structs.size());
}

TEST(AllocationFailure, DictionaryFileImportFailsWithoutHarm) {
  const std::string path = SourceFile("examples/quote-dict.xml");
  TestDict reference;
  ASSERT_EQ(reference.ImportFromXML(path.c_str()), 1);
  const DictState full = StateOf(reference);
  EveryAllocationFails("ImportFromXML", [&](uint64_t n) {
    TestDict d;
    Fill(d);
    FailNthAllocation fail(n);
    const int r = d.ImportFromXML(path.c_str());
    const bool hit = fail.Disarm();
    EXPECT_EQ(r, hit ? 0 : 1) << n;
    if (!hit) {
      EXPECT_TRUE(StateOf(d) == full);
    }
    WalkLookups(d);
    return hit;
  });
}

TEST(AllocationFailure, MapperFileLoadLeavesTheMappingEmpty) {
  const std::string path = SourceFile("examples/quote-mapper.xml");
  TestDict reference;
  ASSERT_EQ(reference.ImportFromXML(SourceFile("examples/quote-dict.xml").c_str()), 1);
  for (int enabledBefore = 0; enabledBefore < 2; ++enabledBefore) {
    EveryAllocationFails("LoadFieldsMapper", [&](uint64_t n) {
      TestDict d;
      EXPECT_EQ(d.ImportFromXML(SourceFile("examples/quote-dict.xml").c_str()), 1);
      d.Mapper()->enabled = enabledBefore;
      FailNthAllocation fail(n);
      const int r = d.LoadFieldsMapper(path.c_str(), 1);
      const bool hit = fail.Disarm();
      EXPECT_EQ(r, hit ? 0 : 1) << n;
      if (hit) {
        EXPECT_EQ(d.Mapper()->enabled, enabledBefore) << n;
        EXPECT_EQ(d.Mapper()->fieldNum, 0u) << n;
        EXPECT_EQ(d.Mapper()->structNum, 0u) << n;
      }
      WalkLookups(d);
      return hit;
    });
  }
}

// ---- the XML reader ------------------------------------------------------------------------

TEST(AllocationFailure, XmlLoadLeavesTheDocumentEmpty) {
  const std::string text = "<a x='1' y=\"2\"><b>t</b><c z='3'/><?pi ?>tail</a>";
  const std::string path = WriteTextFile("alloc-failure-xml", text);
  for (int fromFile = 0; fromFile < 2; ++fromFile) {
    EveryAllocationFails(
        fromFile ? "CXmlDocument::LoadFile" : "CXmlDocument::LoadBuffer", [&](uint64_t n) {
          CXmlDocument doc;
          EXPECT_EQ(doc.LoadBuffer("<old><o/></old>", 15), 1);
          FailNthAllocation fail(n);
          const int r = fromFile ? doc.LoadFile(path.c_str())
                                 : doc.LoadBuffer(text.data(), int32_t(text.size()));
          const bool hit = fail.Disarm();
          EXPECT_EQ(r, hit ? 0 : 1) << n;
          if (hit) {
            EXPECT_EQ(doc.GetFirstChild(nullptr), nullptr) << n;
          } else {
            EXPECT_STREQ(doc.GetAttrib(doc.SelectNode("a/c"), "z"), "3");
          }
          return hit;
        });
  }
  std::remove(path.c_str());
}

// ---- the cache -----------------------------------------------------------------------------

class TestCache : public CQdCache {
 public:
  using CQdCache::CQdCache;
  uint16_t Count() const { return count; }
  std::string Value(uint16_t field) const {
    unsigned char out[64];
    uint16_t length = 0;
    if (!GetCacheItemAsBinary(field, sizeof out, out, &length)) return "<none>";
    return std::string(reinterpret_cast<char*>(out), length);
  }
};

// 50 entries: the array is full, so the next new number grows it.
void FillCache(TestCache& c) {
  for (uint16_t f = 1; f <= 50; ++f) {
    const std::string v = "v" + std::to_string(f);
    EXPECT_EQ(c.SetCacheItemAsBinary(f, reinterpret_cast<const unsigned char*>(v.data()),
                                     uint16_t(v.size())),
              1);
  }
}

TEST(AllocationFailure, CacheKeepsItsEntries) {
  const unsigned char value[] = "new value";
  // A new number: the growth refused changes nothing; the value's copy refused keeps the new
  // entry, empty.
  EveryAllocationFails("SetCacheItemAsBinary (new entry)", [&](uint64_t n) {
    TestCache c;
    FillCache(c);
    FailNthAllocation fail(n);
    const int r = c.SetCacheItemAsBinary(99, value, 9);
    const bool hit = fail.Disarm();
    EXPECT_EQ(r, hit ? 0 : 1);
    if (hit && n == 1) {
      EXPECT_EQ(c.Count(), 50);
      EXPECT_EQ(c.Value(99), "<none>");
    } else if (hit) {
      EXPECT_EQ(c.Count(), 51);
      EXPECT_EQ(c.Value(99), "");
    } else {
      EXPECT_EQ(c.Value(99), "new value");
    }
    EXPECT_EQ(c.Value(50), "v50");
    return hit;
  });
  // A known number keeps its old value when the new one cannot be copied.
  EveryAllocationFails("SetCacheItemAsBinary (replaced value)", [&](uint64_t n) {
    TestCache c;
    FillCache(c);
    FailNthAllocation fail(n);
    const int r = c.SetCacheItemAsBinary(7, value, 9);
    const bool hit = fail.Disarm();
    EXPECT_EQ(r, hit ? 0 : 1);
    EXPECT_EQ(c.Value(7), hit ? "v7" : "new value");
    EXPECT_EQ(c.Count(), 50);
    return hit;
  });
  // A copy that cannot get its memory holds no entries; the original is untouched.
  for (int assign = 0; assign < 2; ++assign) {
    EveryAllocationFails(assign ? "CQdCache assignment" : "CQdCache copy", [&](uint64_t n) {
      TestCache c;
      FillCache(c);
      TestCache target;
      EXPECT_EQ(target.SetCacheItemAsBinary(500, value, 3), 1);
      bool hit;
      if (assign) {
        FailNthAllocation fail(n);
        target = c;
        hit = fail.Disarm();
      } else {
        FailNthAllocation fail(n);
        TestCache copy(c);
        hit = fail.Disarm();
        target = TestCache();
        if (!hit) target = copy;
      }
      EXPECT_EQ(target.Count(), hit ? 0 : 50);
      EXPECT_EQ(target.Value(500), "<none>");
      EXPECT_EQ(c.Value(20), "v20");
      return hit;
    });
  }
}

// ---- messages: nested messages and scratch above its inline size ------------------------------

class Probe : public CQdCommon {
 public:
  using CQdCommon::CQdCommon;
  std::string Text() const { return std::string(binding.buffer, textLen); }
};

TEST(AllocationFailure, NestedMessageReadLeavesTheNestedObjectAsItWas) {
  TestDict d;
  d.Build({20, 30, 31, 1240, 1241, 1242}, {{7, {20, 1240, 1241, 1242}}, {9, {30, 31}}});
  std::vector<char> innerBuffer(256), outerBuffer(1024);
  Probe inner(&d), outer(&d);
  ASSERT_EQ(inner.CreateStruct(9, innerBuffer.data(), uint32_t(innerBuffer.size())), 0);
  ASSERT_EQ(inner.AddItemValue("a|b"), 1);
  ASSERT_EQ(inner.AddItemLongValue(-5), 1);
  ASSERT_EQ(inner.AddLine(), 1);
  ASSERT_EQ(outer.CreateStruct(7, outerBuffer.data(), uint32_t(outerBuffer.size())), 0);
  ASSERT_EQ(outer.AddItemValue("x"), 1);
  ASSERT_EQ(outer.AddItemQdCommonValue(&inner), 1);
  ASSERT_EQ(outer.AddLine(), 1);
  std::string sent(outerBuffer.data(), outer.GetUsedBufferLen());

  EveryAllocationFails("GetItemQdCommonValue", [&](uint64_t n) {
    Probe reader(&d);
    EXPECT_EQ(reader.CreateStruct(7, &sent[0], uint32_t(sent.size())), 0);
    std::vector<char> earlier(64, 0);
    Probe nested(&d);
    EXPECT_EQ(nested.CreateStruct(9, earlier.data(), uint32_t(earlier.size())), 0);
    FailNthAllocation fail(n);
    const int r = reader.GetItemQdCommonValue(&nested);
    const bool hit = fail.Disarm();
    EXPECT_EQ(r, hit ? 0 : 1);
    if (hit) {
      EXPECT_EQ(nested.GetBufferAddress(), earlier.data());
      EXPECT_EQ(nested.GetStructID(), 9);
    } else {
      char out[16];
      EXPECT_STREQ(nested.GetItemValue(0, out, sizeof out, 0, 0), "a|b");
    }
    reader.FreeQdCommonValue(&nested);
    return hit;
  });
}

// Operations whose scratch goes above the inline size: a refused scratch is fatal error 5 for a
// write, a plain failure for a read, and the text stays as it was.
TEST(AllocationFailure, ScratchAboveItsInlineSize) {
  const size_t big = vz::Scratch::kInlineSize + 100;
  EveryAllocationFails("Scratch::Reserve", [&](uint64_t n) {
    vz::Scratch s;
    FailNthAllocation fail(n);
    unsigned char* p = s.Reserve(big);
    const bool hit = fail.Disarm();
    EXPECT_EQ(p == nullptr, hit);
    EXPECT_NE(s.Reserve(16), nullptr);  // the inline room never fails
    EXPECT_NE(s.Reserve(big), nullptr);
    return hit;
  });

  std::vector<uint16_t> many;
  for (uint16_t f = 100; f < 100 + 2100; ++f) many.push_back(f);
  TestDict d;
  d.Build(many, {{3, {100}}, {4, {100, 101}}, {8, many}});
  const std::vector<unsigned char> value(20000, 0xA5);
  const std::string longText(vz::Scratch::kInlineSize, '|');  // escaped, twice as long
  std::vector<char> buffer(1 << 17);

  // A refused write leaves the items that its earlier steps appended (the nested message's
  // structure number) or laid out (the empty items of a line set by field number).
  struct WriteCase {
    const char* name;
    std::function<int(Probe&)> op;
    const char* refusedAppends;  // null: the error header replaces the text
  };
  Probe holder(&d);  // a nested message over structure 8: 4200 bytes of field numbers
  std::vector<char> holderBuffer(64);
  ASSERT_EQ(holder.CreateStruct(8, holderBuffer.data(), uint32_t(holderBuffer.size())), 0);
  const WriteCase writes[] = {
      {"AddItemBinaryValue (cipher and Base64)",
       [&](Probe& m) { return m.AddItemBinaryValue(value.data(), 20000, 1, 1); }, ""},
      {"SetItemValue (escaped)", [&](Probe& m) { return m.SetItemValue(101, longText.c_str()); },
       "||"},
      {"SetItemBinaryValue (cipher and Base64)",
       [&](Probe& m) { return m.SetItemBinaryValue(101, value.data(), 20000, 1, 1); }, "||"},
      {"AddItemQdCommonValue", [&](Probe& m) { return m.AddItemQdCommonValue(&holder); }, "8|"},
      {"SetReturn (long message)", [&](Probe& m) { return m.SetReturn(1, longText.c_str(), 1); },
       nullptr},
      {"SetReturn3 (long cookies)",
       [&](Probe& m) { return m.SetReturn3(1, "ok", 1, longText.c_str(), 4096, nullptr); },
       nullptr},
  };
  for (const WriteCase& c : writes) {
    const unsigned points = EveryAllocationFails(c.name, [&](uint64_t n) {
      Probe m(&d);
      EXPECT_EQ(m.CreateStruct(4, buffer.data(), uint32_t(buffer.size())), 0);
      EXPECT_EQ(m.AddItemValue("first"), 1);
      const std::string before = m.Text();
      FailNthAllocation fail(n);
      const int r = c.op(m);
      const bool hit = fail.Disarm();
      if (hit) {
        EXPECT_EQ(r, 0) << c.name;
        EXPECT_EQ(m.GetLastFatalError(), 5u) << c.name;
        if (c.refusedAppends)
          EXPECT_EQ(m.Text(), before + c.refusedAppends) << c.name;
        else
          EXPECT_EQ(m.Text().substr(0, 3), "-2|") << c.name;
      } else {
        EXPECT_EQ(r, 1) << c.name;
        EXPECT_EQ(m.GetLastFatalError(), 0u) << c.name;
      }
      return hit;
    });
    EXPECT_GE(points, 1u) << c.name;
  }

  // A read of a long coded item.
  Probe w(&d);
  ASSERT_EQ(w.CreateStruct(4, buffer.data(), uint32_t(buffer.size())), 0);
  ASSERT_EQ(w.AddItemBinaryValue(value.data(), 20000, 1, 1), 1);
  ASSERT_EQ(w.AddLine(), 1);
  const std::string sent = w.Text();
  const unsigned points = EveryAllocationFails("GetItemBinaryValue (coded)", [&](uint64_t n) {
    std::string bytes = sent;
    Probe r(&d);
    EXPECT_EQ(r.CreateStruct(4, &bytes[0], uint32_t(bytes.size())), 0);
    std::vector<unsigned char> out(value.size());
    uint16_t length = 0;
    FailNthAllocation fail(n);
    const int ok = r.GetItemBinaryValue(0, uint16_t(out.size()), out.data(), &length, 1, 1, 0);
    const bool hit = fail.Disarm();
    EXPECT_EQ(ok, hit ? 0 : 1);
    if (!hit) {
      EXPECT_TRUE(length == value.size() && out == value);
    }
    return hit;
  });
  EXPECT_GE(points, 1u);
}

// ---- the loader ----------------------------------------------------------------------------

// True while the shared object at path is loaded in this process.
bool Loaded(const char* path) {
  void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

TEST(AllocationFailure, LoaderUnloadsTheModuleAndKeepsTheSearchPath) {
  const char* saved = std::getenv("LD_LIBRARY_PATH");
  const std::string keep = saved ? saved : "";
  ASSERT_FALSE(Loaded(VZ_MODULE_FEM_FULL));
  EveryAllocationFails("LoadFEM", [&](uint64_t n) {
    setenv("LD_LIBRARY_PATH", "/nowhere", 1);
    FailNthAllocation fail(n);
    tagFEMFUNCS* t = LoadFEM(VZ_MODULE_FEM_FULL);
    const bool hit = fail.Disarm();
    EXPECT_EQ(Loaded(VZ_MODULE_FEM_FULL), t != nullptr) << n;
    // The search path is extended first, whole or not at all; a refusal there leaves it as it
    // was and the load goes on. A refused table unloads the module again.
    const std::string path = std::getenv("LD_LIBRARY_PATH");
    const bool extended = path != "/nowhere";
    if (extended) {
      EXPECT_EQ(path.rfind("/nowhere:", 0), 0u) << path;
    }
    if (!hit) {
      EXPECT_TRUE(extended && t != nullptr) << n;
    }
    if (hit) {
      EXPECT_TRUE((t == nullptr && extended) || (t != nullptr && !extended)) << n;
    }
    FreeFEM(t);
    return hit;
  });
  EveryAllocationFails("LoadFHM", [&](uint64_t n) {
    FailNthAllocation fail(n);
    tagFHMFUNCS* t = LoadFHM(VZ_MODULE_FHM_FULL);
    const bool hit = fail.Disarm();
    EXPECT_EQ(t == nullptr, hit) << n;
    EXPECT_EQ(Loaded(VZ_MODULE_FHM_FULL), t != nullptr) << n;
    FreeFHM(t);
    return hit;
  });
  if (saved)
    setenv("LD_LIBRARY_PATH", keep.c_str(), 1);
  else
    unsetenv("LD_LIBRARY_PATH");
}

// ---- the C interface ------------------------------------------------------------------------

// Each handle's creation reports VZ_E_NOMEM with a null handle when the handle itself (and for a
// dictionary, the dictionary it holds) cannot be had; the cache's store reports VZ_E_NOMEM; the
// image export's own room refused is VZ_E_NOMEM; the imports report VZ_E_NOMEM, never a bad file
// or image, and leave the dictionary as it was.
TEST(AllocationFailure, CInterfaceReportsNoMemory) {
  struct Case {
    const char* name;
    std::function<int()> op;  // creates, runs and frees whatever it needs; returns the status
  };
  TestDict source(5, 6);
  const std::vector<unsigned char> image = QuoteImage(source);
  const Case cases[] = {
      {"vz_dict_create",
       [] {
         vz_dict* d = reinterpret_cast<vz_dict*>(1);
         const int r = vz_dict_create(1, 2, &d);
         EXPECT_EQ(d == nullptr, r == VZ_E_NOMEM);
         vz_dict_free(d);
         return r;
       }},
      {"vz_cache_create",
       [] {
         vz_cache* c = reinterpret_cast<vz_cache*>(1);
         const int r = vz_cache_create(&c);
         EXPECT_EQ(c == nullptr, r == VZ_E_NOMEM);
         vz_cache_free(c);
         return r;
       }},
      {"vz_cookies_create",
       [] {
         vz_cookies* c = reinterpret_cast<vz_cookies*>(1);
         const int r = vz_cookies_create(&c);
         EXPECT_EQ(c == nullptr, r == VZ_E_NOMEM);
         vz_cookies_free(c);
         return r;
       }},
  };
  for (const Case& c : cases) {
    EveryAllocationFails(c.name, [&](uint64_t n) {
      FailNthAllocation fail(n);
      const int r = c.op();
      const bool hit = fail.Disarm();
      // The handle (and the dictionary) come first; the dictionary's mapper, refused after
      // them, leaves a dictionary that works without a mapping.
      const uint64_t handleAllocations = c.name == std::string("vz_dict_create") ? 2 : 1;
      EXPECT_EQ(r, hit && n <= handleAllocations ? VZ_E_NOMEM : VZ_OK) << c.name << " " << n;
      return hit;
    });
  }

  vz_dict* d = nullptr;
  ASSERT_EQ(vz_dict_create(0, 0, &d), VZ_OK);
  EveryAllocationFails("vz_message_create", [&](uint64_t n) {
    vz_message* m = reinterpret_cast<vz_message*>(1);
    FailNthAllocation fail(n);
    const int r = vz_message_create(d, nullptr, &m);
    const bool hit = fail.Disarm();
    EXPECT_EQ(r, hit ? VZ_E_NOMEM : VZ_OK);
    EXPECT_EQ(m == nullptr, hit);
    vz_message_free(m);
    return hit;
  });
  EveryAllocationFails("vz_cache_set", [&](uint64_t n) {
    vz_cache* c = nullptr;
    EXPECT_EQ(vz_cache_create(&c), VZ_OK);
    FailNthAllocation fail(n);
    const int r = vz_cache_set(c, 7, "abc", 3);
    const bool hit = fail.Disarm();
    EXPECT_EQ(r, hit ? VZ_E_NOMEM : VZ_OK);
    vz_cache_free(c);
    return hit;
  });
  // The imports, into a dictionary that holds another one: a refusal of any allocation is
  // VZ_E_NOMEM with the dictionary unchanged, except where the import retries the allocation
  // (the new dictionary's mapper) and succeeds.
  TestDict other(7, 8);
  Fill(other);
  const std::vector<unsigned char> before = QuoteImage(other);
  auto imageOf = [](vz_dict* dict) {
    std::vector<unsigned char> bytes(1 << 16);
    size_t length = 0;
    EXPECT_EQ(vz_dict_export_image(dict, bytes.data(), bytes.size(), &length), VZ_OK);
    bytes.resize(length);
    return bytes;
  };
  const std::string path = SourceFile("examples/quote-dict.xml");
  const struct {
    const char* name;
    std::function<int(vz_dict*)> import;
  } imports[] = {
      {"vz_dict_import_image",
       [&](vz_dict* t) { return vz_dict_import_image(t, image.data(), image.size(), nullptr); }},
      {"vz_dict_import_file", [&](vz_dict* t) { return vz_dict_import_file(t, path.c_str()); }},
  };
  for (const auto& import : imports) {
    vz_dict* done = nullptr;
    ASSERT_EQ(vz_dict_create(0, 0, &done), VZ_OK);
    ASSERT_EQ(vz_dict_import_image(done, before.data(), before.size(), nullptr), VZ_OK);
    ASSERT_EQ(import.import(done), VZ_OK);
    const std::vector<unsigned char> after = imageOf(done);
    vz_dict_free(done);
    EveryAllocationFails(import.name, [&](uint64_t n) {
      vz_dict* target = nullptr;
      EXPECT_EQ(vz_dict_create(0, 0, &target), VZ_OK);
      EXPECT_EQ(vz_dict_import_image(target, before.data(), before.size(), nullptr), VZ_OK);
      FailNthAllocation fail(n);
      const int r = import.import(target);
      const bool hit = fail.Disarm();
      EXPECT_TRUE(r == VZ_OK || (hit && r == VZ_E_NOMEM)) << import.name << " " << n << ": " << r;
      EXPECT_TRUE(imageOf(target) == (r == VZ_OK ? after : before)) << import.name << " " << n;
      char report[256];
      EXPECT_EQ(vz_dict_last_error(target, report, sizeof report, nullptr),
                r == VZ_OK ? VZ_E_NOT_FOUND : VZ_OK);
      vz_dict_free(target);
      return hit;
    });
  }
  ASSERT_EQ(vz_dict_import_image(d, image.data(), image.size(), nullptr), VZ_OK);
  EveryAllocationFails("vz_dict_export_image (length asked)", [&](uint64_t n) {
    size_t length = 0;
    FailNthAllocation fail(n);
    const int r = vz_dict_export_image(d, nullptr, 0, &length);
    const bool hit = fail.Disarm();
    EXPECT_EQ(r, hit ? VZ_E_NOMEM : VZ_E_TOO_SMALL);
    if (!hit) {
      EXPECT_EQ(length, image.size());
    }
    return hit;
  });
  vz_dict_free(d);
}

// ---- the blob container and the byte stream never allocate -----------------------------------

TEST(AllocationFailure, BlobContainerNeverAllocates) {
  std::vector<unsigned char> buffer(512);
  const unsigned char blob[40] = {1, 2, 3};
  FailNthAllocation fail(1);
  CPolymer p;
  EXPECT_EQ(p.Create(buffer.data(), uint32_t(buffer.size()), 0), 1);
  for (unsigned char k = 0; k < 9; ++k) {
    EXPECT_EQ(p.SetData(k, blob, sizeof blob, nullptr), 1);
  }
  EXPECT_EQ(p.SetString(20, -1, "text", -1), 1);
  EXPECT_EQ(p.DelData(3), 1);
  CPolymer view;
  EXPECT_EQ(view.Create(buffer.data(), uint32_t(buffer.size()), p.GetUsedLength()), 1);
  unsigned char out[64];
  EXPECT_EQ(view.GetData(4, out, sizeof out), sizeof blob);
  EXPECT_FALSE(fail.Disarm());
}

}  // namespace

#endif  // VZ_FAILING_ALLOC
