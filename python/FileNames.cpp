// The names of a dictionary file (type names, field names), which the dictionary's 35-byte
// records do not keep, and the kind of value a type name stands for.
#include "Binding.h"
#include "dict/DictFileNames.h"
#include "dict/QdDictXml.h"

namespace vzpy {

namespace {

struct NamedKind {
  const char* name;
  ValueKind kind;
};
constexpr NamedKind kNumberTypes[] = {
    {"int", ValueKind::kInteger},   {"long", ValueKind::kInteger}, {"short", ValueKind::kInteger},
    {"int64", ValueKind::kInteger}, {"float", ValueKind::kReal},   {"double", ValueKind::kReal},
};

}  // namespace

ValueKind KindOfType(const FileNames& names, uint8_t typeCode) {
  const auto at = names.types.find(typeCode);
  if (at == names.types.end()) return ValueKind::kText;
  for (const NamedKind& t : kNumberTypes)
    if (vz::NameEquals(t.name, at->second.c_str())) return t.kind;
  return ValueKind::kText;
}

}  // namespace vzpy
