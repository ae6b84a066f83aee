#include "mapper/FieldsMapper.h"

// Reading field-mapper files arrives with the XML reader; until then a path loads nothing.
int CFieldsMapper::LoadFromXML(const char* path, int /*enable*/) {
  Reset();
  if (path == nullptr) return 1;
  return 0;
}
