// vivozuzar.Cache and vivozuzar.Cookies: the session values of a client and the cookie text of
// one answer, with the mapping protocol over the library's CQdCache and CQdCookies.
#include <cstring>

#include "Binding.h"

namespace vzpy {

namespace {

// Serves both as the size of the read buffers and as the limit on writes, so a value accepted by
// CacheSet fits the buffer of CacheGet.
constexpr uint16_t kMaxValue = vz::kMaxItemValue;

// Reads into a buffer of the largest size, so the length need not be asked first. Whether the
// field is cached is told by the return value, not by the length; anything but 1 becomes KeyError.
py::bytes CacheGet(const Cache& c, uint16_t field) {
  std::vector<unsigned char> out(kMaxValue);
  uint16_t length = 0;
  if (c.GetCacheItemAsBinary(field, kMaxValue, out.data(), &length) != 1)
    throw py::key_error(std::to_string(field));
  return py::bytes(reinterpret_cast<const char*>(out.data()), length);
}

// The size is checked before it is narrowed to 16 bits: 65,537 bytes would otherwise be passed on
// as a length of 1. A value that fails conversion or this check never reaches the cache, so an
// earlier entry for the field stays.
void CacheSet(Cache& c, uint16_t field, py::handle value) {
  const std::string bytes = ValueBytes(value, "field " + std::to_string(field));
  if (bytes.size() > kMaxValue)
    throw py::value_error("field " + std::to_string(field) + ": a cached value holds at most " +
                          std::to_string(kMaxValue) + " bytes");
  if (c.SetCacheItemAsBinary(field, reinterpret_cast<const unsigned char*>(bytes.data()),
                             static_cast<uint16_t>(bytes.size())) != 1)
    Raise("Error", "the cache refused field " + std::to_string(field) +
                       " (no memory, or 65,535 fields cached already)");
}

// Builds a new list, so a loop over it is not disturbed when the cache gains fields meanwhile. The
// 16-bit index ends the loop only as long as Count() is at most 65,535.
py::list CacheKeys(const Cache& c) {
  py::list keys;
  for (uint16_t i = 0; i < c.Count(); ++i) keys.append(py::int_(c.FieldAt(i)));
  return keys;
}

}  // namespace

// The cookie text is "F=V&F=V": only the first "=" of a pair separates, and a value never holds
// "&" (CQdCookies refuses one).
std::vector<std::pair<uint16_t, std::string>> Cookies::Pairs() const {
  // The text is parsed afresh on every call, as no index is kept beside it. For example
  // "101=A=B&105=" gives (101, "A=B") and (105, ""), and an empty text gives no pairs.
  std::vector<std::pair<uint16_t, std::string>> pairs;
  const std::string text(GetCookies(), GetCookiesLength());
  size_t start = 0;
  while (start < text.size()) {
    // Searching byte by byte is correct for GBK: the second byte of a two-byte character is 0x40
    // or higher, so it can be neither "&" (0x26) nor "=" (0x3D).
    size_t end = text.find('&', start);
    // The last pair has no "&" after it. Its end is the size of the text, so start becomes size +
    // 1 and the loop stops.
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    const size_t eq = piece.find('=');
    // Each piece has to start with a decimal field number, since std::stoul throws when it finds
    // no digits.
    pairs.emplace_back(static_cast<uint16_t>(std::stoul(piece.substr(0, eq))),
                       piece.substr(eq + 1));
    start = end + 1;
  }
  return pairs;
}

// Parses the whole text for one lookup, so adding n cookies costs time quadratic in n; the limit
// on the text's length keeps that small.
bool Cookies::Has(uint16_t field) const {
  for (const auto& p : Pairs())
    if (p.first == field) return true;
  return false;
}

// Conversion comes first, then the check for a duplicate, then the append, so a value or field
// refused by the first two leaves the text as it was. None is refused here, although OptionalText
// allows it.
void Cookies::Add(uint16_t field, py::handle value) {
  std::string text;
  if (!OptionalText(value, "cookie " + std::to_string(field), &text))
    throw py::type_error("cookie " + std::to_string(field) + ": a value is str, bytes or int");
  // A second pair for the same field could not replace the first, and __getitem__ would go on
  // returning the first one.
  if (Has(field))
    throw py::key_error("cookie " + std::to_string(field) +
                        " is set already; the cookie text only grows");
  // The value is passed as a C string without a length, which is why OptionalText has to refuse
  // zero bytes.
  if (AddCookies(field, text.c_str()) != 1)
    Raise("Error", "the library refused cookie " + std::to_string(field) +
                       ": a value holds \"&\", or the cookie text would pass 2047 characters");
}

void DefineSession(py::module_& m) {
  py::module_ abc = py::module_::import("collections.abc");

  py::class_<Cache>(m, "Cache",
                    "The cache of one client session: field number to the bytes of the value "
                    "that an answer handed out (the dictionary's cache fields), filled into later "
                    "requests. A mapping: cache[field] = value (str as GBK, bytes, int); "
                    "cache[field] gives bytes. Entries are replaced, never removed.")
      .def(py::init<>())
      .def(py::init([](py::dict content) {
             // The unique_ptr frees the half-filled cache when an entry is refused. A key that
             // does not convert to a 16-bit number makes the cast throw. Entries go in by the
             // dict's order, which then is the order of keys().
             auto c = std::make_unique<Cache>();
             for (auto item : content) CacheSet(*c, item.first.cast<uint16_t>(), item.second);
             return c;
           }),
           py::arg("content"), "A cache holding the values of a dict by field number.")
      .def("__getitem__", &CacheGet, py::arg("field"))
      .def("__setitem__", &CacheSet, py::arg("field"), py::arg("value"))
      .def("__delitem__",
           [](Cache&, uint16_t) {
             throw py::type_error("a cache entry is never removed, only replaced");
           })
      .def("__len__", &Cache::Count)
      .def("__contains__",
           [](const Cache& c, py::handle f) {
             // Taking any object lets `"x" in cache` answer False, where a uint16_t parameter
             // would raise TypeError.
             if (!PyLong_Check(f.ptr())) return false;
             const long long n = f.cast<long long>();
             // Checked before the narrowing below, which would turn 65,537 into 1 and report the
             // wrong field as present.
             if (n < 0 || n > 65535) return false;
             uint16_t length = 0;
             std::vector<unsigned char> out(kMaxValue);
             return c.GetCacheItemAsBinary(static_cast<uint16_t>(n), kMaxValue, out.data(),
                                           &length) == 1;
           })
      .def("__iter__", [](const Cache& c) { return py::iter(CacheKeys(c)); })
      .def("keys", &CacheKeys, "The cached field numbers, in the order they were first stored.")
      .def(
          "items",
          [](const Cache& c) {
            // A list made at the time of the call, not a live view such as dict.items() returns.
            py::list items;
            for (uint16_t i = 0; i < c.Count(); ++i)
              items.append(py::make_tuple(c.FieldAt(i), CacheGet(c, c.FieldAt(i))));
            return items;
          },
          "(field, bytes) pairs, in the order the fields were first stored.")
      .def(
          "values",
          [](const Cache& c) {
            // Walks the same index as keys() and items(), so the three lists correspond position
            // by position.
            py::list values;
            for (uint16_t i = 0; i < c.Count(); ++i) values.append(CacheGet(c, c.FieldAt(i)));
            return values;
          },
          "The cached values as bytes.")
      .def(
          "get",
          [](const Cache& c, uint16_t f, py::object fallback) -> py::object {
            // Only a missing field gives the default. A field that does not fit uint16_t fails
            // earlier, in pybind11's argument conversion, with TypeError.
            try {
              return CacheGet(c, f);
            } catch (py::key_error&) {
              return fallback;
            }
          },
          py::arg("field"), py::arg("default") = py::none(), "cache[field], or default.")
      .def(
          "copy", [](const Cache& c) { return Cache(c); },
          "A cache with copies of every entry (the two share nothing).")
      .def("__repr__", [](const Cache& c) {
        return py::str("<vivozuzar.Cache fields={}>").format(CacheKeys(c));
      });
  // Registering makes isinstance(cache, Mapping) true but adds no methods, unlike inheriting from
  // Mapping; the methods a caller may use are those defined above.
  abc.attr("Mapping").attr("register")(m.attr("Cache"));

  py::class_<Cookies>(m, "Cookies",
                      "The cookie text of one answer, written by a server: pairs field=value "
                      "joined by \"&\", at most 2047 characters. A mapping whose values are str "
                      "(GBK); cookies[field] = value appends a pair, and a field is set once.")
      .def(py::init<>())
      .def(py::init([](py::dict content) {
             auto c = std::make_unique<Cookies>();
             // Goes through Add, so values follow the same rules as in cookies[field] = value, and
             // one refusal discards the whole object.
             for (auto item : content) c->Add(item.first.cast<uint16_t>(), item.second);
             return c;
           }),
           py::arg("content"), "Cookies holding the pairs of a dict, in its order.")
      .def("__setitem__", &Cookies::Add, py::arg("field"), py::arg("value"))
      .def("__getitem__",
           [](const Cookies& c, uint16_t f) {
             // Values come back as str whatever type was set: 7 is read as "7". Bytes are stored
             // without a check that they are GBK, so decoding can raise UnicodeDecodeError here;
             // bytes(cookies) gives the text undecoded.
             for (const auto& p : c.Pairs())
               if (p.first == f) return FromGbk(p.second.data(), p.second.size());
             throw py::key_error(std::to_string(f));
           })
      .def("__contains__", [](const Cookies& c, uint16_t f) { return c.Has(f); })
      .def("__len__", [](const Cookies& c) { return c.Pairs().size(); })
      .def("__iter__",
           [](const Cookies& c) {
             // The iterator holds its own reference to this list, so it remains valid after the
             // function returns and does not see cookies added later.
             py::list keys;
             for (const auto& p : c.Pairs()) keys.append(py::int_(p.first));
             return py::iter(keys);
           })
      .def(
          "items",
          [](const Cookies& c) {
            py::list items;
            for (const auto& p : c.Pairs())
              items.append(py::make_tuple(p.first, FromGbk(p.second.data(), p.second.size())));
            return items;
          },
          "(field, str) pairs in the order they were added.")
      .def_property_readonly(
          "text", [](const Cookies& c) { return FromGbk(c.GetCookies(), c.GetCookiesLength()); },
          "The cookie text, e.g. \"101=S8F3A61C2&105=10.0.8.15\".")
      .def("__bytes__",
           [](const Cookies& c) { return py::bytes(c.GetCookies(), c.GetCookiesLength()); })
      .def("__repr__", [](const Cookies& c) {
        // The !r makes Python quote and escape the decoded text, so control characters in a value
        // show as escapes.
        return py::str("<vivozuzar.Cookies {!r}>")
            .format(FromGbk(c.GetCookies(), c.GetCookiesLength()));
      });
  abc.attr("Mapping").attr("register")(m.attr("Cookies"));
}

}  // namespace vzpy
