// CFieldsMapper::LoadFromXML: the field-mapper file.
//
//   <FielderMapper>
//     <NamesMapper>  <Mapper ID="n" As="m" Name="text" Hidden="0|1"/> ...  </NamesMapper>
//     <OrdersMapper> <Mapper ID="s" Seq="f1,f2,..." HideOther="0|1"/> ...  </OrdersMapper>
//   </FielderMapper>
//
// A field entry copies the dictionary's record of "As" (or of "ID" when "As" is absent or reads
// as 0) under the number "ID", with "Name" as its description and "Hidden" as its visibility
// byte when they are given; an "As" other than "ID" makes "ID" an alias that "Seq" lists may
// use. A structure entry shows the "Seq" fields first, in that order, then the others in
// dictionary order (with "HideOther" nonzero, only those whose dictionary record is visible).
// Names are matched ignoring ASCII case; a list is its first "Mapper" and the "Mapper" elements
// after it (other siblings are passed over). Entries that do not fit the dictionary are skipped.
#include <cstring>
#include <memory>
#include <new>

#include "codec/Decimal.h"
#include "dict/QdDict2.h"
#include "mapper/FieldsMapper.h"
#include "xml/XmlDocument.h"

using vz::ParseDecimal;
using vz::ParseDecimalN;
using vz::XML_NODE_TEXT;

namespace {

const int kMaxAliases = 512;
const uint32_t kMaxEntries = 65535;

struct Alias {
  uint16_t id;      // the number that stands for ...
  uint16_t target;  // ... this dictionary field
};

// Numbers are read as signed 32-bit integers; field and structure numbers are their low 16 bits.
int32_t ReadNumber(const char* text) {
  return static_cast<int32_t>(ParseDecimal(text));
}

bool IsMapperEntry(const CXmlNode* n) {
  return n->type != XML_NODE_TEXT && vz::NameEquals(n->name, "Mapper");
}

}  // namespace

// A list that is full (65,535 entries) takes no more entries, silently; memory that cannot be
// had for an entry that fits is a failure (see the header).
int CFieldsMapper::LoadFromXML(const char* path, int enable) {
  Reset();
  if (path == nullptr) return 1;
  CXmlDocument doc;
  if (!doc.LoadFile(path)) return 0;

  Alias aliases[kMaxAliases];
  int aliasCount = 0;

  for (CXmlNode* n = doc.SelectNode("/FielderMapper/NamesMapper/Mapper"); n;
       n = doc.GetNextSibling(n)) {
    if (!IsMapperEntry(n)) continue;
    uint16_t id = static_cast<uint16_t>(ReadNumber(doc.GetAttrib(n, "ID")));
    const char* hidden = doc.GetAttrib(n, "Hidden");
    const char* name = doc.GetAttrib(n, "Name");
    const char* as = doc.GetAttrib(n, "As");
    uint16_t target = as ? static_cast<uint16_t>(ReadNumber(as)) : 0;
    if (target == 0) target = id;
    if (target == 0) continue;
    const tagFIELDINFO* original = dict ? dict->GetFieldInfoNoMapping(target) : nullptr;
    if (!original) continue;
    // An "ID" of 0 is no alias: a "Seq" item that reads as 0 must stay an item to skip.
    if (target != id && id != 0 && aliasCount < kMaxAliases) {
      aliases[aliasCount].id = id;
      aliases[aliasCount].target = target;
      ++aliasCount;
    }
    tagFIELDINFO copy = *original;
    copy.wFieldID = id;
    if (hidden) copy.byVisible = static_cast<uint8_t>(ReadNumber(hidden));
    if (name) std::strncpy(copy.szDesc, name, sizeof copy.szDesc);
    copy.szDesc[sizeof copy.szDesc - 1] = '\0';
    if (fieldNum >= kMaxEntries) continue;
    if (!AppendField(&copy)) {
      Reset();
      return 0;
    }
  }

  for (CXmlNode* n = doc.SelectNode("/FielderMapper/OrdersMapper/Mapper"); n;
       n = doc.GetNextSibling(n)) {
    if (!IsMapperEntry(n)) continue;
    const char* idText = doc.GetAttrib(n, "ID");
    if (!idText) continue;
    uint16_t structID = static_cast<uint16_t>(ReadNumber(idText));
    const tagQDSTRUCT_INFO* s = dict ? dict->GetStructInfoNoMapping(structID) : nullptr;
    if (!s) continue;
    if (structNum >= kMaxEntries) continue;

    // pool[j] is the field at dictionary column j until it is shown; then 0.
    uint16_t count = s->pwFieldID ? s->wFieldNum : 0;
    std::unique_ptr<uint16_t[]> pool(new (std::nothrow) uint16_t[count + 1u]);
    std::unique_ptr<uint16_t[]> shownIDs(new (std::nothrow) uint16_t[count + 1u]);
    std::unique_ptr<uint16_t[]> shownColumns(new (std::nothrow) uint16_t[count + 1u]);
    if (!pool || !shownIDs || !shownColumns) {
      Reset();
      return 0;
    }
    if (count) std::memcpy(pool.get(), s->pwFieldID, sizeof(uint16_t) * count);
    uint16_t shown = 0;

    if (const char* seq = doc.GetAttrib(n, "Seq")) {
      for (const char* item = seq;;) {
        const char* comma = std::strchr(item, ',');
        size_t len = comma ? static_cast<size_t>(comma - item) : std::strlen(item);
        int32_t v = static_cast<int32_t>(ParseDecimalN(item, len));
        uint16_t key = static_cast<uint16_t>(v);
        for (int a = 0; a < aliasCount; ++a) {
          if (aliases[a].id == key) {
            key = aliases[a].target;
            break;
          }
        }
        if (key != 0) {
          for (uint16_t j = 0; j < count; ++j) {
            if (pool[j] == key) {
              shownIDs[shown] = static_cast<uint16_t>(v);
              shownColumns[shown] = j;
              ++shown;
              pool[j] = 0;
              break;
            }
          }
        }
        if (!comma) break;
        item = comma + 1;
      }
    }

    int32_t hideOther = ReadNumber(doc.GetAttrib(n, "HideOther"));
    for (uint16_t j = 0; j < count; ++j) {
      if (pool[j] == 0) continue;
      if (hideOther != 0) {
        const tagFIELDINFO* f = dict->GetFieldInfoNoMapping(pool[j]);
        if (!f || f->byVisible == 0) continue;
      }
      shownIDs[shown] = pool[j];
      shownColumns[shown] = j;
      ++shown;
    }
    if (!AppendStruct(structID, shownIDs.get(), shownColumns.get(), shown)) {
      Reset();
      return 0;
    }
  }

  enabled = enable;
  return 1;
}
