// The names a dictionary file gives beside its numbers and codes, which the dictionary's 35-byte
// records do not keep: type names and alignment names by code, field names by number, as the
// file's bytes hold them (GBK), the first listed for each. Read with the XML reader and the file's
// grammar (dict/DictFileGrammar.h), the entries the import takes. Internal: qdtool and the
// Python module show them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace vz {

struct DictFileNames {
  std::map<uint8_t, std::string> types, aligns;
  std::map<uint16_t, std::string> fields;
};

// The names of the dictionary file text; empty for a text the XML reader refuses.
DictFileNames ReadDictFileNames(const std::string& text);

}  // namespace vz
