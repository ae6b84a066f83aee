// The dictionary handle of the C interface: creating it, the two imports (a new dictionary that
// the handle takes only when the whole import succeeds), the image export, the mapper and the
// lookups.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "capi/CInterface.h"
#include "dict/DictFileRefusal.h"
#include "dict/FieldRecordImage.h"

namespace vz::capi {
namespace {

// The handle takes fresh as its dictionary, and frees the old one; its messages follow (Current).
void Replace(vz_dict* dict, Dictionary* fresh) {
  delete dict->impl;
  dict->impl = fresh;
  ++dict->replaced;
}

// Records the outcome of an import of the handle, with its report (taken over; may be null), and
// returns status.
int ImportOutcome(vz_dict* dict, int status, char* report) {
  std::free(dict->lastReport);
  dict->lastReport = report;
  dict->lastStatus = status;
  return status;
}

// A report, or null when memory ran out building it.
char* Report(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* report = static_cast<char*>(std::malloc(n));
  if (report) std::memcpy(report, text, n);
  return report;
}

int ImportFile(vz_dict* dict, const char* path) {
  Dictionary* fresh = new (std::nothrow) Dictionary(0, 0);
  if (fresh == nullptr) return ImportOutcome(dict, VZ_E_NOMEM, nullptr);
  DictFileReading reading;
  ReadDictFile(path, *fresh, &reading);
  if (reading.verdict != DictFileVerdict::kTaken) {
    delete fresh;
    const int status = reading.verdict == DictFileVerdict::kMemory ? VZ_E_NOMEM : VZ_E_FILE;
    return ImportOutcome(dict, status, DictFileRefusalText(path, reading, nullptr));
  }
  // As ImportFromXML: the version and build number of the file; the mapping and the reserved
  // value of the dictionary.
  fresh->SetEdition(reading.version, reading.buildNo);
  fresh->TradeMapping(*dict->impl);
  fresh->KeepReserved(*dict->impl);
  Replace(dict, fresh);
  return ImportOutcome(dict, VZ_OK, nullptr);
}

int ImportImage(vz_dict* dict, const void* image, uint32_t size, size_t* used) {
  Dictionary* fresh = new (std::nothrow) Dictionary(0, 0);
  if (fresh == nullptr) return ImportOutcome(dict, VZ_E_NOMEM, nullptr);
  uint32_t read = 0;
  if (fresh->ImportCommonAndGetUsed(image, size, read) != 1) {
    delete fresh;
    // The import says 0 for both; an image that reads whole was refused for memory.
    if (FullImageReadsWhole(static_cast<const unsigned char*>(image), size))
      return ImportOutcome(dict, VZ_E_NOMEM, nullptr);
    char report[96];
    std::snprintf(report, sizeof report, "the image does not read whole within its %lu bytes",
                  static_cast<unsigned long>(size));
    return ImportOutcome(dict, VZ_E_INVALID, Report(report));
  }
  // An image without a mapper block leaves the mapping as it was.
  if (!fresh->MappingEnabled()) fresh->TradeMapping(*dict->impl);
  Replace(dict, fresh);
  if (used) *used = read;
  return ImportOutcome(dict, VZ_OK, nullptr);
}

// What vz_dict_last_error gives after a failed import whose report could not be built.
constexpr const char* kNoMemoryReport = "memory ran out while the dictionary was imported";

}  // namespace
}  // namespace vz::capi

namespace capi = vz::capi;
using capi::Guarded;

// ---- the dictionary ----

int VZ_CALL vz_dict_create(uint16_t version, uint16_t build_no, vz_dict** dict) {
  return Guarded([&] {
    const int status = capi::CreatePlain(dict);
    if (status != VZ_OK) return status;
    (*dict)->impl = new (std::nothrow) capi::Dictionary(version, build_no);
    if ((*dict)->impl != nullptr) return VZ_OK;
    delete *dict;
    *dict = nullptr;
    return VZ_E_NOMEM;
  });
}

void VZ_CALL vz_dict_free(vz_dict* dict) {
  delete dict;
}

int VZ_CALL vz_dict_import_file(vz_dict* dict, const char* path) {
  return Guarded([&] {
    if (dict == nullptr || path == nullptr) return VZ_E_ARGUMENT;
    return capi::ImportFile(dict, path);
  });
}

int VZ_CALL vz_dict_import_image(vz_dict* dict, const void* image, size_t size, size_t* used) {
  return Guarded([&] {
    if (dict == nullptr || image == nullptr || size == 0 || size > UINT32_MAX) return VZ_E_ARGUMENT;
    return capi::ImportImage(dict, image, static_cast<uint32_t>(size), used);
  });
}

int VZ_CALL vz_dict_last_error(const vz_dict* dict, char* out, size_t capacity, size_t* length) {
  return Guarded([&] {
    if (dict == nullptr || capi::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    if (dict->lastStatus == VZ_OK) return capi::NotFoundText(out, capacity);
    const char* report = dict->lastReport ? dict->lastReport : capi::kNoMemoryReport;
    return capi::TextOut(report, std::strlen(report), out, capacity, length);
  });
}

int VZ_CALL vz_dict_export_image(const vz_dict* dict, void* out, size_t capacity, size_t* length) {
  return Guarded([&] {
    if (dict == nullptr || capi::BadOut(out, capacity)) return VZ_E_ARGUMENT;
    uint32_t used = 0;
    const uint32_t direct = static_cast<uint32_t>(capacity < UINT32_MAX ? capacity : UINT32_MAX);
    if (direct > 0 && dict->impl->ExportCommonAndGetUsed(out, direct, used) == 1) {
      if (length) *length = used;
      return VZ_OK;
    }
    // The image does not fit: find its length in room that doubles until it does.
    for (uint64_t room = 4096; room <= UINT32_MAX; room *= 2) {
      if (room <= direct) continue;
      void* image = std::malloc(static_cast<size_t>(room));
      if (image == nullptr) return VZ_E_NOMEM;
      const int done = dict->impl->ExportCommonAndGetUsed(image, static_cast<uint32_t>(room), used);
      std::free(image);
      if (done == 1) {
        if (length) *length = used;
        return VZ_E_TOO_SMALL;
      }
    }
    return VZ_E_INTERNAL;
  });
}

int VZ_CALL vz_dict_load_mapper(vz_dict* dict, const char* path, int enable) {
  return Guarded([&] {
    if (dict == nullptr) return VZ_E_ARGUMENT;
    return dict->impl->LoadFieldsMapper(path, enable ? 1 : 0) == 1 ? VZ_OK : VZ_E_FILE;
  });
}

int VZ_CALL vz_dict_version(const vz_dict* dict, uint16_t* version, uint16_t* build_no) {
  if (dict == nullptr) return VZ_E_ARGUMENT;
  if (version) *version = dict->impl->GetVersion();
  if (build_no) *build_no = dict->impl->GetBuildNo();
  return VZ_OK;
}

int VZ_CALL vz_dict_struct_count(const vz_dict* dict, uint16_t* count) {
  if (dict == nullptr || count == nullptr) return VZ_E_ARGUMENT;
  *count = dict->impl->GetStructNum();
  return VZ_OK;
}

int VZ_CALL vz_dict_struct_id(const vz_dict* dict, uint16_t index, uint16_t* struct_id) {
  if (dict == nullptr || struct_id == nullptr) return VZ_E_ARGUMENT;
  if (index >= dict->impl->GetStructNum()) return VZ_E_NOT_FOUND;
  *struct_id = dict->impl->GetStructID(index);
  return VZ_OK;
}

int VZ_CALL vz_dict_field_count(const vz_dict* dict, uint16_t struct_id, uint16_t* count) {
  if (dict == nullptr || count == nullptr) return VZ_E_ARGUMENT;
  if (dict->impl->GetStructInfo(struct_id) == nullptr) return VZ_E_NOT_FOUND;
  *count = dict->impl->GetFieldNum(struct_id);
  return VZ_OK;
}

int VZ_CALL vz_dict_field_id(const vz_dict* dict, uint16_t struct_id, uint16_t column,
                             uint16_t* field_id) {
  if (dict == nullptr || field_id == nullptr) return VZ_E_ARGUMENT;
  if (dict->impl->GetStructInfo(struct_id) == nullptr ||
      column >= dict->impl->GetFieldNum(struct_id))
    return VZ_E_NOT_FOUND;
  *field_id = dict->impl->GetFieldID(struct_id, column);
  return VZ_OK;
}

int VZ_CALL vz_dict_field_info(const vz_dict* dict, uint16_t field_id, vz_field_info* info) {
  if (dict == nullptr || info == nullptr) return VZ_E_ARGUMENT;
  const tagFIELDINFO* record = dict->impl->GetFieldInfo(field_id);
  if (record == nullptr) return VZ_E_NOT_FOUND;
  info->field_id = record->wFieldID;
  info->type = record->byType;
  info->align = record->byAlign;
  info->width = record->wWidth;
  std::memcpy(info->desc, record->szDesc, sizeof info->desc);
  info->desc[sizeof info->desc - 1] = '\0';
  info->visible = record->byVisible;
  info->cache = record->byCache;
  std::memcpy(info->reserved, record->byReserved, sizeof info->reserved);
  return VZ_OK;
}

int VZ_CALL vz_dict_field_record(const vz_dict* dict, uint16_t field_id,
                                 unsigned char record[VZ_FIELD_RECORD_SIZE]) {
  static_assert(sizeof(tagFIELDINFO) == VZ_FIELD_RECORD_SIZE, "the record of the image");
  if (dict == nullptr || record == nullptr) return VZ_E_ARGUMENT;
  const tagFIELDINFO* found = dict->impl->GetFieldInfo(field_id);
  if (found == nullptr) return VZ_E_NOT_FOUND;
  // The two 16-bit members in their image byte order, whatever the host's.
  const uint16_t number = found->wFieldID, width = found->wWidth;
  std::memcpy(record, found, VZ_FIELD_RECORD_SIZE);
  record[0] = static_cast<unsigned char>(number);
  record[1] = static_cast<unsigned char>(number >> 8);
  record[4] = static_cast<unsigned char>(width);
  record[5] = static_cast<unsigned char>(width >> 8);
  return VZ_OK;
}
