#include "mapper/FieldsMapper.h"

int CFieldsMapper::ExportMapper(void* /*buffer*/, uint32_t /*size*/, uint32_t& used) const {
  used = 0;
  return 0;
}

int CFieldsMapper::ImportMapper(const void* /*buffer*/, uint32_t /*size*/, uint32_t& used) {
  used = 0;
  return 0;
}
