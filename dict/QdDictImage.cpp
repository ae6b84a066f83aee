#include "dict/QdDict.h"
#include "dict/QdDict2.h"

int CQdDict::ExportCommonSafe(void* /*buffer*/, uint32_t /*size*/, uint32_t& used) const {
  used = 0;
  return 0;
}

int CQdDict::ImportCommonSafe(const void* /*buffer*/, uint32_t /*size*/, uint32_t& used) {
  used = 0;
  return 0;
}

int CQdDict2::ExportCommonAndGetUsed(void* /*buffer*/, uint32_t /*size*/, uint32_t& used) const {
  used = 0;
  return 0;
}

int CQdDict2::ImportCommonAndGetUsed(const void* /*buffer*/, uint32_t /*size*/, uint32_t& used) {
  used = 0;
  return 0;
}

int CQdDict2::ExportCommon(void* buffer, uint32_t& size) const {
  uint32_t used = 0;
  if (!ExportCommonAndGetUsed(buffer, size, used)) return 0;
  size = used;
  return 1;
}
