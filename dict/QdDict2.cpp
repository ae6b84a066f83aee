#include "dict/QdDict2.h"

#include <new>

#include "dict/LocalTime.h"
#include "dict/QdDictXml.h"
#include "mapper/FieldsMapper.h"

using vz::CXmlDocument;
using vz::LocalTimeToSeconds;

namespace {

// The version is the upper and the build number the lower half of the seconds count;
// a failed conversion (0xFFFFFFFF) thus gives 65,535 for both.
void SplitTimeStamp(uint32_t t, uint16_t* version, uint16_t* buildNo) {
  *version = static_cast<uint16_t>(t >> 16);
  *buildNo = static_cast<uint16_t>(t);
}

}  // namespace

CQdDict2::CQdDict2(uint16_t version, uint16_t buildNo)
    : m_wVersion(version),
      m_wBuildNo(buildNo),
      m_dwReserved(0),
      m_pFieldsMapper(new (std::nothrow) CFieldsMapper(this)) {}

CQdDict2::CQdDict2(const char* buildDate, const char* buildTime)
    : m_wVersion(0),
      m_wBuildNo(0),
      m_dwReserved(0),
      m_pFieldsMapper(new (std::nothrow) CFieldsMapper(this)) {
  int32_t d = 0, t = 0;
  myBuildDate2Long(buildDate, &d);
  myBuildTime2Long(buildTime, &t);
  const uint32_t secs = LocalTimeToSeconds(d / 10000, (d % 10000) / 100, d % 100, t / 10000,
                                           (t % 10000) / 100, t % 100);
  SplitTimeStamp(secs, &m_wVersion, &m_wBuildNo);
}

CQdDict2::CQdDict2(const char* timeStamp)
    : m_wVersion(0),
      m_wBuildNo(0),
      m_dwReserved(0),
      m_pFieldsMapper(new (std::nothrow) CFieldsMapper(this)) {
  SplitTimeStamp(static_cast<uint32_t>(myTimeFromString(timeStamp)), &m_wVersion, &m_wBuildNo);
}

CQdDict2::~CQdDict2() {
  ResetContent();
  delete m_pFieldsMapper;
  m_pFieldsMapper = nullptr;
}

CFieldsMapper* CQdDict2::EnsureMapper() {
  if (m_pFieldsMapper == nullptr) m_pFieldsMapper = new (std::nothrow) CFieldsMapper(this);
  return m_pFieldsMapper;
}

int CQdDict2::ImportCommon(const void* buffer, uint32_t size) {
  uint32_t used = 0;
  return ImportCommonAndGetUsed(buffer, size, used);
}

const char* CQdDict2::GetExtendAttrib(const char* /*name*/) const {
  return nullptr;
}

uint16_t CQdDict2::GetVersion() const {
  return m_wVersion;
}
uint16_t CQdDict2::GetBuildNo() const {
  return m_wBuildNo;
}

void CQdDict2::ResetContent() {
  if (m_pFieldsMapper) m_pFieldsMapper->Reset();
  Cleanup();
}

// ---- the field mapping -----------------------------------------------------------------------

int CQdDict2::LoadFieldsMapper(const char* path, int enable) {
  if (path == nullptr) {
    if (m_pFieldsMapper) m_pFieldsMapper->Reset();
    return 1;
  }
  CFieldsMapper* mapper = EnsureMapper();
  if (mapper == nullptr) return 0;
  return mapper->LoadFromXML(path, enable);
}

int CQdDict2::MappingFieldIndex(uint16_t structID, uint16_t& column) const {
  if (m_pFieldsMapper) m_pFieldsMapper->MapFieldIndex(structID, column);
  return 1;
}

int CQdDict2::MapsStruct(uint16_t structID) const {
  return m_pFieldsMapper && m_pFieldsMapper->FindMappedStruct(structID) ? 1 : 0;
}

uint16_t CQdDict2::GetFieldNumNoMapping(uint16_t structID) const {
  return PlainFieldNum(structID);
}

uint16_t CQdDict2::GetFieldIDNoMapping(uint16_t structID, uint16_t column) const {
  return PlainFieldID(structID, column);
}

tagFIELDINFO* CQdDict2::GetFieldInfoNoMapping(uint16_t fieldID) const {
  return PlainFieldInfo(fieldID);
}

tagQDSTRUCT_INFO* CQdDict2::GetStructInfoNoMapping(uint16_t structID) const {
  return PlainStructInfo(structID);
}

uint16_t CQdDict2::GetMappedFieldNum(uint16_t structID) const {
  uint16_t n = 0;
  if (m_pFieldsMapper && m_pFieldsMapper->MappedFieldNum(structID, n)) return n;
  return PlainFieldNum(structID);
}

uint16_t CQdDict2::GetMappedFieldID(uint16_t structID, uint16_t column) const {
  uint16_t f = 0;
  if (m_pFieldsMapper && m_pFieldsMapper->MappedFieldID(structID, column, f)) return f;
  return PlainFieldID(structID, column);
}

tagFIELDINFO* CQdDict2::GetMappedFieldInfo(uint16_t fieldID) const {
  if (m_pFieldsMapper)
    if (tagFIELDINFO* r = m_pFieldsMapper->FindMappedField(fieldID)) return r;
  return PlainFieldInfo(fieldID);
}

tagQDSTRUCT_INFO* CQdDict2::GetMappedStructInfo(uint16_t structID) const {
  if (m_pFieldsMapper)
    if (tagQDSTRUCT_INFO* s = m_pFieldsMapper->FindMappedStruct(structID)) return s;
  return PlainStructInfo(structID);
}

// Fails (0) on: a file that cannot be loaded; a list over its limit; a request or response
// without a nonzero "id", without children, with more than 1024 children, or naming a field
// that the file does not define or defines with number 0; a registration that refuses (a
// structure number used twice, one of 2 or less); memory that cannot be had. There is no
// rollback: after a failure the dictionary keeps what was set and registered before it. The
// steps are those of dict/QdDictXml.h.
int CQdDict2::ImportFromXML(const char* path) {
  m_wVersion = 0;
  m_wBuildNo = 0;
  Cleanup();
  CXmlDocument doc;
  if (!doc.LoadFile(path)) return 0;
  const vz::DictFileOutcome out = vz::ImportDictFile(doc, *this);
  m_wVersion = out.version;
  m_wBuildNo = out.buildNo;
  return out.fault == vz::DictFileFault::kNone ? 1 : 0;
}
