// The shortcuts of the write path (short values with nothing to escape, numbers formatted in
// place, the next empty item of a request found from the cursor, short moves of the rest of the
// text) change nothing: every write runs on a message and on a twin that takes the general
// steps, each over a buffer of its own filled alike, and the results, error codes, positions
// and every byte of the two buffers (the bytes after the text included) must agree. Values of
// every length from 0 to 40 bytes carry an escaped byte at every position, in buffers left with
// every room from 0 to 40 bytes, in fresh messages and after a fatal error; values are read
// from allocations of their exact size, so a read past a value shows under the sanitizers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/QdCommon.h"
#include "tests/support/DictFixtures.h"
#include "tests/support/TestMessage.h"

namespace {

using Twin = TestMessage;

// Answer 5 of one field, request 4 of four.
TestDict& Dict() {
  static TestDict* d = [] {
    TestDict* t = new TestDict;
    t->Build({10, 11, 12, 13}, {{4, {10, 11, 12, 13}}, {5, {10}}});
    return t;
  }();
  return *d;
}

// The bytes of a value: escaped byte `escaped` at `at` (none when at >= n), the others bytes
// next to the escaped ones that are not escaped themselves.
std::vector<unsigned char> Bytes(uint32_t n, uint32_t at, unsigned char escaped) {
  static const unsigned char kNear[] = {0x10, '[', ']', '{', '}', 0xFF, 0x80, 'a', '0', 0x7F};
  std::vector<unsigned char> v(n);
  for (uint32_t i = 0; i < n; ++i) v[i] = kNear[(i * 7 + n) % sizeof kNear];
  if (at < n) v[at] = escaped;
  return v;
}

// A value held in an allocation of exactly its size (a text: with its zero byte).
struct Exact {
  Exact(const std::vector<unsigned char>& v, bool text)
      : size(v.size()), bytes(new unsigned char[v.size() + (text ? 1 : 0)]) {
    if (size) std::memcpy(bytes.get(), v.data(), size);
    if (text) bytes[size] = 0;
  }
  const char* chars() const { return reinterpret_cast<const char*>(bytes.get()); }
  size_t size;
  std::unique_ptr<unsigned char[]> bytes;
};

struct Pair {
  std::vector<char> bufA, bufB;
  Twin a{&Dict()}, b{&Dict()};
  std::string where;

  Pair(uint16_t structID, uint32_t size) : bufA(size), bufB(size) {
    for (uint32_t i = 0; i < size; ++i) bufA[i] = bufB[i] = static_cast<char>('A' + i % 23);
    b.SearchPlainly();
    Same(a.CreateStruct(structID, bufA.data(), size), b.CreateStruct(structID, bufB.data(), size));
  }

  template <class T>
  void Same(T x, T y) {
    ASSERT_EQ(x, y) << where;
    ASSERT_EQ(StateDiff(a, b), "") << where;
    ASSERT_TRUE(bufA == bufB) << where;
  }

  // Every write of the family, with the value v.
  void Writes(const std::vector<unsigned char>& v, uint32_t step) {
    const Exact bin(v, false), text(v, true);
    switch (step % 4) {
      case 0:
        Same(a.AddItemBinaryValue(bin.bytes.get(), static_cast<uint16_t>(bin.size), 0, 0),
             b.AddItemBinaryValue(bin.bytes.get(), static_cast<uint16_t>(bin.size), 0, 0));
        break;
      case 1:
        Same(a.AddItemValue(text.chars()), b.AddItemValue(text.chars()));
        break;
      case 2:
        Same(a.SetItemBinaryValue(11, bin.bytes.get(), static_cast<uint16_t>(bin.size), 0, 0),
             b.SetItemBinaryValue(11, bin.bytes.get(), static_cast<uint16_t>(bin.size), 0, 0));
        break;
      default:
        Same(a.SetItemValue(12, text.chars()), b.SetItemValue(12, text.chars()));
    }
  }
};

constexpr unsigned char kEscaped[] = {0x00, 0x0F, '\\', '|', '\r', 0x01, '\n'};

// Before the write under test: nothing, an item and a set (the set's cursor stands before the
// next column), or a fatal error.
void Prepare(Pair& p, uint32_t how) {
  if (how == 1) {
    p.Same(p.a.AddItemValue("ab"), p.b.AddItemValue("ab"));
    p.Same(p.a.SetItemValue(10, "xy"), p.b.SetItemValue(10, "xy"));
  } else if (how == 2) {
    const std::string tooLong(0xFFFF, 'q');
    p.Same(p.a.AddItemValue(tooLong.c_str()), p.b.AddItemValue(tooLong.c_str()));
  }
}

TEST(MessageWriteTwin, ShortValuesAtEveryLengthRoomAndEscapedPosition) {
  for (uint32_t n = 0; n <= 40; ++n) {
    // Every position of the escaped byte (and none) in a buffer with room to spare; the first,
    // middle and last position (and none) at every room left.
    for (uint32_t at = 0; at <= n; ++at) {
      for (uint32_t how = 0; how < 3; ++how) {
        for (uint32_t step = 0; step < 4; ++step) {
          Pair p(step < 2 ? 5 : 4, 256);
          p.where = "n " + std::to_string(n) + " at " + std::to_string(at) + " how " +
                    std::to_string(how) + " step " + std::to_string(step);
          Prepare(p, how);
          p.Writes(Bytes(n, at, kEscaped[(at + step) % sizeof kEscaped]), step);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
    for (const uint32_t at : {n, 0u, n / 2, n ? n - 1 : 0u}) {
      for (uint32_t room = 0; room <= 44; ++room) {
        for (uint32_t step = 0; step < 4; ++step) {
          // The answer is left with room bytes after its 4 characters ("xy||"); the request
          // with room - 3 after its 7 ("ab|" and its line, of which "xy" is column 0).
          Pair p(step < 2 ? 5 : 4, 4 + room);
          p.where = "n " + std::to_string(n) + " at " + std::to_string(at) + " room " +
                    std::to_string(room) + " step " + std::to_string(step);
          Prepare(p, 1);
          p.Writes(Bytes(n, at, kEscaped[(at + room) % sizeof kEscaped]), step);
          // Then a further append, or a set of the next column and one of an earlier column.
          if (step < 2) {
            p.Writes(Bytes(n, n - at, '|'), step);
          } else {
            p.Writes(Bytes(n, n - at, '|'), 3);
            p.Writes(Bytes(n, n, 0), 2);
            p.Writes(Bytes(n, n, 0), 3);  // the next column again, which now holds a value
          }
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST(MessageWriteTwin, NumbersAtEveryRoomAndWidth) {
  const int32_t kNumbers[] = {0,     7,      -7,        99,         100,        -100,           255,
                              99999, 100000, 999999999, 1000000000, 2147483647, -2147483647 - 1};
  for (uint32_t room = 0; room <= 40; ++room) {
    for (uint32_t how = 0; how < 3; ++how) {
      for (const int32_t v : kNumbers) {
        Pair p(4, 4 + room);
        p.where = "room " + std::to_string(room) + " how " + std::to_string(how) + " value " +
                  std::to_string(v);
        Prepare(p, how);
        p.Same(p.a.AddItemLongValue(v), p.b.AddItemLongValue(v));
        p.Same(p.a.AddItemFlagValue(static_cast<uint8_t>(v)),
               p.b.AddItemFlagValue(static_cast<uint8_t>(v)));
        p.Same(p.a.SetItemLongValue(13, v), p.b.SetItemLongValue(13, v));
        p.Same(p.a.SetItemFlagValue(11, static_cast<uint8_t>(v)),
               p.b.SetItemFlagValue(11, static_cast<uint8_t>(v)));
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

TEST(MessageWriteTwin, RestOfTheTextOfEveryLength) {
  // A set moves the items after its own: runs of every length up to 80 characters, made
  // longer and shorter, in column order and out of it.
  for (uint32_t tail = 0; tail <= 80; ++tail) {
    for (uint32_t n = 0; n <= 20; n += 4) {
      Pair p(4, 256);
      p.where = "tail " + std::to_string(tail) + " n " + std::to_string(n);
      const std::string rest(tail, 't'), value(n, 'v');
      p.Same(p.a.SetItemValue(13, rest.c_str()), p.b.SetItemValue(13, rest.c_str()));
      for (const uint16_t field : {10, 11, 12, 11, 10, 11}) {
        const std::string v = field == 11 ? value : value.substr(n / 2);
        p.Same(p.a.SetItemValue(field, v.c_str()), p.b.SetItemValue(field, v.c_str()));
      }
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(MessageWriteTwin, ValuesThatLieInTheBufferItself) {
  // A value taken from the message's own text, from the bytes after it, or from bytes before
  // the buffer that run on into it (the message bound a little into the caller's array, before
  // its first write): the bytes a write reads are those the general steps read, even where it
  // writes over them on the way.
  for (uint32_t from = 0; from < 24; ++from) {
    for (uint32_t n = 0; n <= 20; ++n) {
      for (uint32_t step = 0; step < 3; ++step) {
        Pair p(4, 64);
        p.where = "from " + std::to_string(from) + " n " + std::to_string(n) + " step " +
                  std::to_string(step);
        const uint16_t len = static_cast<uint16_t>(n);
        unsigned char* valueA = reinterpret_cast<unsigned char*>(p.bufA.data() + from);
        unsigned char* valueB = reinterpret_cast<unsigned char*>(p.bufB.data() + from);
        if (step == 0) {
          p.Same(p.a.CreateStruct(5, p.bufA.data() + 12, 52),
                 p.b.CreateStruct(5, p.bufB.data() + 12, 52));
          p.Same(p.a.AddItemBinaryValue(valueA, len, 0, 0),
                 p.b.AddItemBinaryValue(valueB, len, 0, 0));
          continue;
        }
        Prepare(p, 1);
        if (step == 1) {
          p.Same(p.a.AddItemBinaryValue(valueA, len, 0, 0),
                 p.b.AddItemBinaryValue(valueB, len, 0, 0));
        } else {
          p.Same(p.a.SetItemBinaryValue(11, valueA, len, 0, 0),
                 p.b.SetItemBinaryValue(11, valueB, len, 0, 0));
        }
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
