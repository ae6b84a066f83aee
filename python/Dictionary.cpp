// vivozuzar.Dictionary and vivozuzar.Field: a CQdDict2 filled from a dictionary file or an image,
// its field mapping, and read-only views of its fields and structures.
#include <cstdlib>
#include <cstring>
#include <new>

#include "Binding.h"
#include "dict/DictFileRefusal.h"
#include "dict/QdDictXml.h"

namespace vzpy {

namespace {

// The library's report of a refused dictionary file, "PATH:LINE: refused: WHY", naming the file
// as name; the same text qdtool gives.
std::string RefusalText(const std::string& name, const std::string& text) {
  char* report = vz::ExplainDictFileText(name.c_str(), text.data(), text.size(),
                                         "`qdtool dict check` may tell why");
  if (report == nullptr) throw std::bad_alloc();
  const std::string out(report);
  std::free(report);
  return out;
}

// One field record as Python sees it: the values of the 35-byte record, the description
// decoded from GBK, and the names the dictionary file gives the field and its type (None where
// it gives none). A copy: it stays valid whatever happens to the dictionary.
struct Field {
  uint16_t id = 0;
  uint8_t type = 0, align = 0;
  uint16_t width = 0;
  py::str desc;
  bool visible = false, cache = false;
  py::bytes record;
  py::object name, typeName, valueType;

  Field(const tagFIELDINFO& info, const FileNames& names) {
    tagFIELDINFO r;
    std::memcpy(&r, &info, sizeof r);
    id = r.wFieldID;
    type = r.byType;
    align = r.byAlign;
    width = r.wWidth;
    desc = FromGbk(r.szDesc, strnlen(r.szDesc, sizeof r.szDesc));
    visible = r.byVisible != 0;
    cache = r.byCache != 0;
    record = py::bytes(reinterpret_cast<const char*>(&r), sizeof r);
    name = Named(names.fields, id);
    typeName = Named(names.types, type);
    valueType = ValueType(KindOfType(names, type));
  }

  template <typename Key>
  static py::object Named(const std::map<Key, std::string>& list, Key key) {
    const auto at = list.find(key);
    if (at == list.end()) return py::none();
    return FromGbk(at->second.data(), at->second.size());
  }
  static py::object ValueType(ValueKind kind) {
    py::module_ builtins = py::module_::import("builtins");
    if (kind == ValueKind::kInteger) return builtins.attr("int");
    if (kind == ValueKind::kReal) return builtins.attr("float");
    return builtins.attr("str");
  }
};

// The version as dictionary files and qdtool write it: "3.12" for 3 * 256 + 12.
std::string VersionText(uint16_t version) {
  return std::to_string(version >> 8) + "." + (((version & 0xFF) < 10) ? "0" : "") +
         std::to_string(version & 0xFF);
}

// os.fsencode takes str, bytes and os.PathLike alike and gives bytes in the file system encoding;
// other types raise TypeError.
std::string PathBytes(py::handle path) {
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

// Opens the file from Python first, so that a missing or unreadable one raises the OSError that
// names the reason; the library would only say 0.
void RequireReadable(py::handle path) {
  py::module_::import("io").attr("open")(path, "rb").attr("close")();
}

// The field numbers a view lists: the table's in registration order (the first of two equal
// numbers is the one found), then, for the mapped view, the numbers only mapped structures use
// (aliases).
std::vector<uint16_t> FieldNumbers(const Dictionary& d, bool mapped) {
  std::vector<uint16_t> numbers;
  // One flag for each possible 16-bit number, so any field number is a valid index.
  std::vector<bool> seen(65536, false);
  auto add = [&](uint16_t f) {
    if (seen[f]) return;
    // Marked before the lookup, so a number whose lookup gives null is skipped once and not tried
    // again. Numbers that reach the result have a record in the chosen view, which FieldsView
    // relies on when it dereferences the same lookup.
    seen[f] = true;
    if ((mapped ? d.GetMappedFieldInfo(f) : d.GetFieldInfoNoMapping(f)) != nullptr)
      numbers.push_back(f);
  };
  const tagFIELDINFO* records = d.Records();
  for (uint16_t i = 0; i < d.RecordCount(); ++i) {
    uint16_t f;
    // Copied bytewise because the packed records do not guarantee an aligned field number.
    std::memcpy(&f, &records[i].wFieldID, sizeof f);
    add(f);
  }
  if (mapped)
    for (uint16_t s = 0; s < d.GetStructNum(); ++s) {
      // The mapped structures are walked after the table, so aliases come last, in the order in
      // which they are first met. If the table holds 1 and 2 and a mapped structure lists 2, 900,
      // 1, the result is 1, 2, 900.
      const uint16_t id = d.GetStructID(s);
      const uint16_t n = d.GetMappedFieldNum(id);
      for (uint16_t c = 0; c < n; ++c) add(d.GetMappedFieldID(id, c));
    }
  return numbers;
}

// The proxy refuses writes from Python. It shows the dict it wraps rather than a copy, so the dict
// must not be changed once it is handed out.
py::object MappingProxy(const py::dict& content) {
  return py::module_::import("types").attr("MappingProxyType")(content);
}

py::object FieldsView(Dictionary& d, bool mapped) {
  const int k = mapped ? 1 : 0;
  if (d.viewGeneration[k] != d.generation || !d.fieldsView[k]) {
    py::dict content;
    for (uint16_t f : FieldNumbers(d, mapped))
      content[py::int_(f)] = py::cast(
          Field(*(mapped ? d.GetMappedFieldInfo(f) : d.GetFieldInfoNoMapping(f)), d.names));
    py::dict structs;
    for (uint16_t s = 0; s < d.GetStructNum(); ++s) {
      const uint16_t id = d.GetStructID(s);
      if (structs.contains(py::int_(id))) continue;
      const uint16_t n = mapped ? d.GetMappedFieldNum(id) : d.GetFieldNumNoMapping(id);
      py::tuple list(n);
      for (uint16_t c = 0; c < n; ++c)
        list[c] = py::int_(mapped ? d.GetMappedFieldID(id, c) : d.GetFieldIDNoMapping(id, c));
      structs[py::int_(id)] = list;
    }
    d.fieldsView[k] = MappingProxy(content);
    d.structsView[k] = MappingProxy(structs);
    d.viewGeneration[k] = d.generation;
  }
  return d.fieldsView[k];
}

py::object StructsView(Dictionary& d, bool mapped) {
  // Called for its effect: it brings structsView up to date along with fieldsView.
  FieldsView(d, mapped);
  return d.structsView[mapped ? 1 : 0];
}

std::shared_ptr<Dictionary> FromXml(py::handle source) {
  auto d = std::make_shared<Dictionary>();
  if (PyBytes_Check(source.ptr()) || PyByteArray_Check(source.ptr())) {
    // The library reads dictionary files by path: the bytes go through a temporary file, which
    // is removed, and its descriptor closed, whatever happens.
    const std::string bytes = [&] {
      const ByteView view(source);
      return std::string(view.data(), view.size());
    }();
    py::module_ tempfile = py::module_::import("tempfile");
    py::module_ os = py::module_::import("os");
    py::tuple made = tempfile.attr("mkstemp")(py::arg("suffix") = ".xml");
    const int fd = made[0].cast<int>();
    py::object path = made[1];
    bool open = true;
    int ok = 0;
    try {
      // os.write may write less than it is given (an interrupted call, a nearly full disk).
      py::object rest = py::memoryview(py::bytes(bytes));
      while (py::len(rest) > 0)
        rest = rest[py::slice(os.attr("write")(fd, rest).cast<Py_ssize_t>(),
                              static_cast<Py_ssize_t>(py::len(rest)), 1)];
      open = false;
      os.attr("close")(fd);
      ok = d->ImportFromXML(PathBytes(path).c_str());
    } catch (...) {
      if (open) {
        try {
          os.attr("close")(fd);
        } catch (py::error_already_set&) {
          // The error being raised is the one to report.
        }
      }
      os.attr("unlink")(path);
      throw;
    }
    os.attr("unlink")(path);
    if (ok != 1) Raise("DictionaryError", RefusalText("the dictionary file given as bytes", bytes));
    d->names = ReadFileNames(bytes);
    return d;
  }
  // The file's bytes give the names beside the numbers, or the reason of a refusal.
  py::object file =
      py::module_::import("io").attr("open")(py::reinterpret_borrow<py::object>(source), "rb");
  const std::string text = file.attr("read")().cast<std::string>();
  file.attr("close")();
  const std::string path = PathBytes(source);
  if (d->ImportFromXML(path.c_str()) != 1) Raise("DictionaryError", RefusalText(path, text));
  d->names = ReadFileNames(text);
  return d;
}

std::shared_ptr<Dictionary> FromImage(py::buffer image) {
  const ByteView view(image);
  const uint64_t size = view.size();
  if (size == 0) Raise("DictionaryError", "an empty image");
  // Sizes from 4294967296 up have a bit above the low 32. Without this check the cast below would
  // wrap that size to 0 and import the wrong length.
  if (size >> 32) Raise("DictionaryError", "the image is larger than 4 GiB");
  auto d = std::make_shared<Dictionary>();
  uint32_t used = 0;
  if (d->ImportCommonAndGetUsed(view.data(), static_cast<uint32_t>(size), used) != 1)
    Raise("DictionaryError", "the library refused the image (" + std::to_string(size) + " bytes)");
  // The import may succeed on a prefix, so the consumed length is compared too: 1000 bytes given
  // with 900 used are refused, naming 100 bytes after offset 900.
  if (used != size)
    Raise("DictionaryError", std::to_string(size - used) +
                                 " bytes follow the image's end at offset " + std::to_string(used));
  return d;
}

// Finds a large enough buffer by trial, doubling from 64 KiB up to 2 GiB. An image of 100000 bytes
// fails at 65536 and fits at 131072; only the used part is returned. A failure for another reason
// also runs through the larger sizes before it is raised.
py::bytes ToImage(const Dictionary& d) {
  for (uint64_t size = 1u << 16; size <= (1ull << 31); size <<= 1) {
    std::vector<char> buffer(static_cast<size_t>(size));
    uint32_t used = 0;
    if (d.ExportCommonAndGetUsed(buffer.data(), static_cast<uint32_t>(size), used) == 1)
      return py::bytes(buffer.data(), used);
  }
  Raise("DictionaryError", "the library did not export the image");
}

}  // namespace

void Dictionary::RequireUnused(const char* operation) const {
  // The count is kept by DictionaryLease, so the refusal ends by itself once the last message is
  // gone.
  if (users > 0)
    Raise("Error",
          std::string(operation) + ": the dictionary is in use by " + std::to_string(users) +
              " message(s), which point into its tables; change it before writing messages");
}

void RequireStruct(const Dictionary& dict, uint16_t structID) {
  // Asks the dictionary's own table, so a structure that only the mapping names does not pass.
  if (dict.GetStructInfoNoMapping(structID) == nullptr)
    Raise("MessageError", "structure " + std::to_string(structID) + " is not in the dictionary");
}

// The index counts within the order chosen by mapped, so later item calls must use the same
// choice. If a structure displays fields 20, 10, the mapped result is (20, 0), (10, 1); used with
// the unmapped setting, index 0 would address the dictionary's first column instead.
std::vector<Column> Columns(const Dictionary& dict, uint16_t structID, bool mapped) {
  std::vector<Column> columns;
  const uint16_t n = mapped ? dict.GetFieldNum(structID) : dict.GetFieldNumNoMapping(structID);
  for (uint16_t c = 0; c < n; ++c) {
    Column col;
    col.field = mapped ? dict.GetFieldID(structID, c) : dict.GetFieldIDNoMapping(structID, c);
    col.index = c;
    columns.push_back(col);
  }
  return columns;
}

void DefineDictionary(py::module_& m) {
  py::class_<Field>(m, "Field",
                    "One field record of a dictionary (a copy of its 35 bytes): number, type and "
                    "alignment codes, width, description, visibility and cache flags.")
      .def_readonly("id", &Field::id, "The field number.")
      .def_readonly("type", &Field::type, "The type code (position in the file's type list).")
      .def_readonly("align", &Field::align, "The alignment code.")
      .def_readonly("width", &Field::width, "The display width; stored, not interpreted.")
      .def_readonly("desc", &Field::desc, "The description, decoded from GBK.")
      .def_readonly("visible", &Field::visible,
                    "Shown by a mapped structure that does not list it.")
      .def_readonly("cache", &Field::cache, "Carried from answers into requests by the cache.")
      .def_readonly("record", &Field::record, "The 35 bytes of the record as the image holds them.")
      .def_readonly("name", &Field::name,
                    "The field's name as the dictionary file gives it (\"client_id\"); None for "
                    "a dictionary from an image and for a field only a mapping adds.")
      .def_readonly("type_name", &Field::typeName,
                    "The name the dictionary file gives the type code (\"string\", \"long\"); "
                    "None for an image or a code the file does not list.")
      .def_readonly("value_type", &Field::valueType,
                    "What decode gives for the field's values: int for the types int, long, "
                    "short and int64, float for float and double, else str.")
      .def("__eq__",
           [](const Field& a, py::object b) {
             return py::isinstance<Field>(b) && a.record.equal(b.cast<const Field&>().record);
           })
      .def("__hash__", [](const Field& f) { return py::hash(f.record); })
      .def("__repr__", [](const Field& f) {
        return py::
            str("Field(id={}, name={!r}, type={}, type_name={!r}, align={}, width={}, desc={!r}, "
                "visible={}, cache={})")
                .format(f.id, f.name, f.type, f.typeName, f.align, f.width, f.desc, f.visible,
                        f.cache);
      });

  py::class_<Dictionary, std::shared_ptr<Dictionary>>(
      m, "Dictionary",
      "A data dictionary: numbered fields and numbered structures (request r, answer r + 1), a "
      "version, a build number and a field mapping for display.\n\n"
      "Create one with from_xml or from_image. The views fields and structs answer as the "
      "library's lookups do, through the mapping where it has an entry; unmapped_fields and "
      "unmapped_structs are the dictionary's own tables. While a Message uses the dictionary, "
      "load_mapper is refused.")
      .def(py::init([](uint16_t version, uint16_t buildNo) {
             return std::make_shared<Dictionary>(version, buildNo);
           }),
           py::arg("version") = 0, py::arg("build_no") = 0,
           "An empty dictionary with that version (major * 256 + minor) and build number.")
      .def(py::init([](const std::string& version, uint16_t buildNo) {
             return std::make_shared<Dictionary>(vz::ReadDictVersion(version.c_str()), buildNo);
           }),
           py::arg("version"), py::arg("build_no") = 0,
           "An empty dictionary with the version given as its text (\"3.12\"), read as a "
           "dictionary file's <version> is read, and that build number.")
      .def_static("from_xml", &FromXml, py::arg("source"),
                  "A dictionary read from a dictionary file: a path (str or os.PathLike) or the "
                  "file's bytes. Raises OSError for a file that cannot be opened and "
                  "DictionaryError for one the library refuses, with the line and the reason "
                  "that `qdtool dict check` gives.")
      .def_static("from_image", &FromImage, py::arg("image"),
                  "A dictionary read from an image (the bytes to_image gives, or another "
                  "process's export), its mapping included. Raises DictionaryError for an image "
                  "the library refuses or one followed by further bytes.")
      .def("to_image", &ToImage,
           "The full image: tables, version, build number and the mapper block.")
      .def(
          "load_mapper",
          [](Dictionary& d, py::object path, bool enable) {
            d.RequireUnused("load_mapper");
            RequireReadable(path);
            const std::string p = PathBytes(path);
            ++d.generation;
            if (d.LoadFieldsMapper(p.c_str(), enable ? 1 : 0) != 1)
              Raise("DictionaryError", "the library could not read the field-mapper file " + p);
          },
          py::arg("path"), py::arg("enable") = true,
          "Replaces the mapping by the one of a field-mapper file; with enable False it is kept "
          "(and travels in the image) but not applied. Raises OSError or DictionaryError.")
      .def_property_readonly(
          "version", [](const Dictionary& d) { return VersionText(d.GetVersion()); },
          "The dictionary's version as its file and qdtool write it, e.g. \"3.12\".")
      .def_property_readonly("version_code", &CQdDict2::GetVersion,
                             "The dictionary's version as the number it is stored as: "
                             "major * 256 + minor, e.g. 780 for \"3.12\".")
      .def_property_readonly("build_no", &CQdDict2::GetBuildNo, "The dictionary's build number.")
      .def_property_readonly(
          "fields", [](Dictionary& d) { return FieldsView(d, true); },
          "Read-only mapping of field number to Field, through the mapping (aliases included).")
      .def_property_readonly(
          "structs", [](Dictionary& d) { return StructsView(d, true); },
          "Read-only mapping of structure number to the tuple of its field numbers in display "
          "order (the mapping's order where it maps the structure).")
      .def_property_readonly(
          "unmapped_fields", [](Dictionary& d) { return FieldsView(d, false); },
          "Read-only mapping of field number to Field: the dictionary's own records.")
      .def_property_readonly(
          "unmapped_structs", [](Dictionary& d) { return StructsView(d, false); },
          "Read-only mapping of structure number to its field numbers in the dictionary's "
          "column order, the order of the values in a message line.")
      .def("__repr__", [](const Dictionary& d) {
        return py::str("<vivozuzar.Dictionary version={} build_no={} fields={} structs={}>")
            .format(VersionText(d.GetVersion()), d.GetBuildNo(), d.RecordCount(), d.GetStructNum());
      });
}

}  // namespace vzpy
