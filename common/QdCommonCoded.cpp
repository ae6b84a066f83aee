// CQdCommon: the digit-coded (4X) operations and nested messages.
//
// Not built yet. Until they are, the 4X operations work only with digitCode 0 (plain text) and
// refuse a digit code; nested messages are refused. Nothing here records an error code: the
// digit code has no failure of its own, and a refused nested message appends nothing.
#include "common/QdCommon.h"

int CQdCommon::AddItemValue4X(const char* text, int digitCode) {
  if (digitCode) return 0;
  return AddItemValue(text, 0);
}

int CQdCommon::SetItemValue4X(uint16_t fieldID, const char* text, int digitCode) {
  if (digitCode) return 0;
  return SetItemValue(fieldID, text, 0);
}

char* CQdCommon::GetItemValue4X(uint16_t column, char* output, uint16_t size, int digitCode) {
  if (digitCode) return nullptr;
  return GetItemValue(column, output, size, 0, kCurrentLine);
}

char* CQdCommon::GetItemValueFromID4X(uint16_t fieldID, char* output, uint16_t size,
                                      int digitCode) {
  if (digitCode) return nullptr;
  return GetItemValueFromID(fieldID, output, size, 0, kCurrentLine);
}

char* CQdCommon::ConvertString(const char*, char* output, uint16_t size) {
  if (output && size) output[0] = '\0';
  return output;
}

char* CQdCommon::UnconvertString(const char*, char* output, uint16_t size) {
  if (output && size) output[0] = '\0';
  return output;
}

int CQdCommon::AddItemQdCommonValue(CQdCommon*) {
  return 0;
}

int CQdCommon::GetItemQdCommonValue(CQdCommon*) {
  return 0;
}

void CQdCommon::FreeQdCommonValue(CQdCommon*) {}
