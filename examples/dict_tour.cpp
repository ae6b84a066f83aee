// A tour of the data dictionary: registers a small order-entry dictionary (six fields with GBK
// descriptions, one request/answer pair) in a CQdDict2 and prints its version, its structures
// and their fields. Descriptions are GBK bytes and are printed as hex so that any terminal shows
// them faithfully.
#include <VIVozuZar/VIVozuZar.h>

#include <cstdio>
#include <cstring>

namespace {

tagFIELDINFO MakeField(uint16_t id, uint8_t type, uint16_t width, const char* gbkDesc,
                       uint8_t cache) {
  tagFIELDINFO f;
  std::memset(&f, 0, sizeof f);
  f.wFieldID = id;
  f.byType = type;
  f.wWidth = width;
  std::strncpy(f.szDesc, gbkDesc, sizeof f.szDesc - 1);
  f.byVisible = 1;
  f.byCache = cache;
  return f;
}

void PrintDesc(const char* desc) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(desc); *p; ++p)
    std::printf("%02X", *p);
}

}  // namespace

int main() {
  // Types: 1 text, 2 integer, 3 price.
  const tagFIELDINFO fields[] = {
      MakeField(1001, 1, 12, "\xD7\xCA\xBD\xF0\xD5\xCB\xBA\xC5", 1),  // account (cached)
      MakeField(1002, 1, 10, "\xB9\xC9\xB6\xAB\xB4\xFA\xC2\xEB", 1),  // shareholder code
      MakeField(1003, 1, 6, "\xD6\xA4\xC8\xAF\xB4\xFA\xC2\xEB", 0),   // security code
      MakeField(1004, 2, 10, "\xCE\xAF\xCD\xD0\xCA\xFD\xC1\xBF", 0),  // order quantity
      MakeField(1005, 3, 12, "\xCE\xAF\xCD\xD0\xBC\xDB\xB8\xF1", 0),  // order price
      MakeField(1006, 1, 16, "\xCE\xAF\xCD\xD0\xB1\xE0\xBA\xC5", 0),  // order number
  };
  const uint16_t structs[] = {100, 101};  // the order request and its answer
  const uint16_t request[] = {1001, 1002, 1003, 1004, 1005};
  const uint16_t answer[] = {1006, 1003, 1004};

  CQdDict2 dict(0x0102, 7);
  if (!dict.RegisterFieldInfo(fields, sizeof fields / sizeof fields[0]) ||
      !dict.RegisterStruct(structs, 2) || !dict.RegisterStructField(100, request, 5) ||
      !dict.RegisterStructField(101, answer, 3)) {
    std::fprintf(stderr, "dict_tour: registration refused\n");
    return 1;
  }

  std::printf("dictionary version %u.%02u, build %u, %u structures\n", dict.GetVersion() >> 8,
              dict.GetVersion() & 0xFFu, dict.GetBuildNo(), dict.GetStructNum());
  for (uint16_t i = 0; i < dict.GetStructNum(); ++i) {
    const uint16_t s = dict.GetStructID(i);
    std::printf("structure %u (%s), %u fields\n", s, (s & 1) ? "answer" : "request",
                dict.GetFieldNum(s));
    for (uint16_t c = 0; c < dict.GetFieldNum(s); ++c) {
      const tagFIELDINFO* f = dict.GetFieldInfo(dict.GetFieldID(s, c));
      if (f == nullptr) continue;
      std::printf("  column %u: field %u type %u width %u cache %u desc ", c, f->wFieldID,
                  f->byType, f->wWidth, f->byCache);
      PrintDesc(f->szDesc);
      std::printf("\n");
    }
  }
  return 0;
}
