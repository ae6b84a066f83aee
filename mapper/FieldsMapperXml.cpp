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

using vz::CXmlDocument;
using vz::CXmlNode;
using vz::ParseDecimal;
using vz::ParseDecimalN;
using vz::XML_NODE_TEXT;

namespace {

const int kMaxAliases = 512;
const uint32_t kMaxEntries = 65535;

// Numbers are read as signed 32-bit integers; field and structure numbers are their low 16 bits.
int32_t ReadNumber(const char* text) {
  return static_cast<int32_t>(ParseDecimal(text));
}

// The aliases of the names list (the first 512), for the orders list to resolve.
class Aliases {
 public:
  void Add(uint16_t id, uint16_t target) {
    if (m_nCount == kMaxAliases) return;
    m_aAlias[m_nCount].id = id;
    m_aAlias[m_nCount].target = target;
    ++m_nCount;
  }
  // The field that key stands for: the target of its first alias, or key itself.
  uint16_t Resolve(uint16_t key) const {
    for (int a = 0; a < m_nCount; ++a) {
      if (m_aAlias[a].id == key) return m_aAlias[a].target;
    }
    return key;
  }

 private:
  struct Alias {
    uint16_t id;      // the number that stands for ...
    uint16_t target;  // ... this dictionary field
  };
  Alias m_aAlias[kMaxAliases];
  int m_nCount = 0;
};

// Walks the list that path names: its first "Mapper" and the "Mapper" elements after it, other
// siblings passed over. Stops at the first entry for which step returns false (memory short),
// and returns false then.
template <class Step>
bool EachEntry(const CXmlDocument& doc, const char* path, Step step) {
  for (CXmlNode* n = doc.SelectNode(path); n; n = doc.GetNextSibling(n)) {
    if (n->type == XML_NODE_TEXT || !vz::NameEquals(n->name, "Mapper")) continue;
    if (!step(n)) return false;
  }
  return true;
}

// One entry of the names list: the dictionary's record of "As" (or of "ID") under the number
// "ID", with "Name" and "Hidden" applied, added to the mapper; an alias noted. An entry that
// does not fit the dictionary, or a full list, is skipped. False only when memory is short.
bool NameEntry(CFieldsMapper& mapper, const CXmlDocument& doc, const CXmlNode* n,
               Aliases& aliases) {
  const uint16_t id = static_cast<uint16_t>(ReadNumber(doc.GetAttrib(n, "ID")));
  const char* hidden = doc.GetAttrib(n, "Hidden");
  const char* name = doc.GetAttrib(n, "Name");
  const char* as = doc.GetAttrib(n, "As");
  uint16_t target = as ? static_cast<uint16_t>(ReadNumber(as)) : 0;
  if (target == 0) target = id;
  if (target == 0) return true;
  const tagFIELDINFO* original = mapper.dict ? mapper.dict->GetFieldInfoNoMapping(target) : nullptr;
  if (!original) return true;
  // An "ID" of 0 is no alias: a "Seq" item that reads as 0 must stay an item to skip.
  if (target != id && id != 0) aliases.Add(id, target);
  tagFIELDINFO copy = *original;
  copy.wFieldID = id;
  if (hidden) copy.byVisible = static_cast<uint8_t>(ReadNumber(hidden));
  if (name) std::strncpy(copy.szDesc, name, sizeof copy.szDesc);
  copy.szDesc[sizeof copy.szDesc - 1] = '\0';
  if (mapper.fieldNum >= kMaxEntries) return true;
  return mapper.AppendField(&copy) != 0;
}

// The displayed order of one structure being built: field numbers and the dictionary column of
// each. pool[j] is the field at dictionary column j until it is shown; then 0.
struct Order {
  uint16_t count = 0;  // columns of the structure
  std::unique_ptr<uint16_t[]> pool, ids, columns;
  uint16_t shown = 0;

  bool Reserve(const tagQDSTRUCT_INFO& s) {
    count = s.pwFieldID ? s.wFieldNum : 0;
    pool.reset(new (std::nothrow) uint16_t[count + 1u]);
    ids.reset(new (std::nothrow) uint16_t[count + 1u]);
    columns.reset(new (std::nothrow) uint16_t[count + 1u]);
    if (!pool || !ids || !columns) return false;
    if (count) std::memcpy(pool.get(), s.pwFieldID, sizeof(uint16_t) * count);
    return true;
  }
  void Show(uint16_t id, uint16_t column) {
    ids[shown] = id;
    columns[shown] = column;
    ++shown;
    pool[column] = 0;
  }
};

// The "Seq" items, in their order: each item (an alias resolved to its field) shows the first
// column of that field not shown yet, under the number the item gives; an item that reads as 0
// or finds no such column is skipped.
void ResolveSequence(const char* seq, const Aliases& aliases, Order& order) {
  for (const char* item = seq;;) {
    const char* comma = std::strchr(item, ',');
    const size_t len = comma ? static_cast<size_t>(comma - item) : std::strlen(item);
    const int32_t v = static_cast<int32_t>(ParseDecimalN(item, len));
    const uint16_t key = aliases.Resolve(static_cast<uint16_t>(v));
    for (uint16_t j = 0; key != 0 && j < order.count; ++j) {
      if (order.pool[j] == key) {
        order.Show(static_cast<uint16_t>(v), j);
        break;
      }
    }
    if (!comma) return;
    item = comma + 1;
  }
}

// The columns no "Seq" item showed, in dictionary order; with hideOther nonzero only those
// whose dictionary record is visible.
void ShowTheRest(const CQdDict2& dict, int32_t hideOther, Order& order) {
  for (uint16_t j = 0; j < order.count; ++j) {
    const uint16_t id = order.pool[j];
    if (id == 0) continue;
    if (hideOther != 0) {
      const tagFIELDINFO* f = dict.GetFieldInfoNoMapping(id);
      if (!f || f->byVisible == 0) continue;
    }
    order.Show(id, j);
  }
}

// One entry of the orders list: the displayed order of structure "ID", added to the mapper. An
// entry without "ID", for no structure of the dictionary, or beyond a full list, is skipped.
// False only when memory is short.
bool OrderEntry(CFieldsMapper& mapper, const CXmlDocument& doc, const CXmlNode* n,
                const Aliases& aliases) {
  const char* idText = doc.GetAttrib(n, "ID");
  if (!idText) return true;
  const uint16_t structID = static_cast<uint16_t>(ReadNumber(idText));
  const tagQDSTRUCT_INFO* s = mapper.dict ? mapper.dict->GetStructInfoNoMapping(structID) : nullptr;
  if (!s) return true;
  if (mapper.structNum >= kMaxEntries) return true;
  Order order;
  if (!order.Reserve(*s)) return false;
  if (const char* seq = doc.GetAttrib(n, "Seq")) ResolveSequence(seq, aliases, order);
  ShowTheRest(*mapper.dict, ReadNumber(doc.GetAttrib(n, "HideOther")), order);
  return mapper.AppendStruct(structID, order.ids.get(), order.columns.get(), order.shown) != 0;
}

}  // namespace

// A list that is full (65,535 entries) takes no more entries, silently; memory that cannot be
// had for an entry that fits is a failure (see the header). The names list is read first,
// wherever it stands in the file, so that the orders list knows every alias.
int CFieldsMapper::LoadFromXML(const char* path, int enable) {
  Reset();
  if (path == nullptr) return 1;
  CXmlDocument doc;
  if (!doc.LoadFile(path)) return 0;
  Aliases aliases;
  const bool ok = EachEntry(doc, "/FielderMapper/NamesMapper/Mapper",
                            [&](const CXmlNode* n) { return NameEntry(*this, doc, n, aliases); }) &&
                  EachEntry(doc, "/FielderMapper/OrdersMapper/Mapper",
                            [&](const CXmlNode* n) { return OrderEntry(*this, doc, n, aliases); });
  if (!ok) {
    Reset();
    return 0;
  }
  enabled = enable;
  return 1;
}
