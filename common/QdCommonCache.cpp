// CQdCommon: the cache fields of answers and requests, and the cookies of the return header.
//
// Not built yet. Until they are, every operation here reports 0 (as it does without a cache)
// and stores or sets nothing; FillCacheAndAddLine still closes the line.
#include "common/QdCommon.h"

int CQdCommon::ExtractCookiesField() {
  return 0;
}

int CQdCommon::ExtractCacheField() {
  return 0;
}

int CQdCommon::AutoFillCacheAndCookiesToReq() {
  return 0;
}

int CQdCommon::FillCacheAndAddLine() {
  const int filled = AutoFillCacheAndCookiesToReq();
  const int closed = AddLine();
  return filled == 1 && closed == 1 ? 1 : 0;
}
