#include "dict/QdDict2.h"

// Reading dictionary files arrives with the XML reader; until then nothing is imported.
int CQdDict2::ImportFromXML(const char* /*path*/) {
  return 0;
}
