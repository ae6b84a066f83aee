// CQdCommon: the return header of an answer and the messages of the fatal error codes.
#include <cstdio>
#include <cstring>

#include "codec/Decimal.h"
#include "codec/Escape.h"
#include "codec/Scratch.h"
#include "common/MessageErrors.h"
#include "common/QdCache.h"
#include "common/QdCommon.h"

using vz::EscapeEncode;
using vz::kQdErrNoScratch;
using vz::kQdErrReturnOverflow;
using vz::kQdEscapeFailureMessage;
using vz::ParseDecimal;
using vz::QdFatalErrorMessage;
using vz::Scratch;

namespace vz {

// The texts are GBK bytes.
const char kQdEscapeFailureMessage[] =
    "QDCOMMON,ERRINFO\xD7\xAA\xD2\xE5\xB1\xE0\xC2\xEB\xB4\xED\xCE\xF3!";

const char* QdFatalErrorMessage(uint32_t code) {
  switch (code) {
    case kQdErrBufferOverflow:
      return "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xBB\xBA\xB3\xE5\xC7\xF8\xD2\xE7\xB3\xF6!";
    case kQdErrCipher:
      return "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xBC\xD3\xC3\xDC\xCA\xA7\xB0\xDC!";
    case kQdErrBase64:
      return "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4"
             "BASE64\xB1\xE0\xC2\xEB\xB4\xED\xCE\xF3!";
    case kQdErrEscape:
      return "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xD7\xAA\xD2\xE5\xD7\xD6\xB1\xE0\xC2\xEB\xB4\xED\xCE"
             "\xF3!";
    case kQdErrNoScratch:
      return "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xB6\xD1\xD5\xBB\xD2\xE7\xB3\xF6!";
    case kQdErrTooLong:
      return "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xB2\xE5\xC8\xEB\xB9\xFD\xB3\xA4\xCA\xFD\xBE\xDD!";
    case kQdErrReturnOverflow:
      return "\xCA\xFD\xBE\xDD\xD7\xD6\xB5\xE4\xB7\xB5\xBB\xD8\xD0\xC5\xCF\xA2\xD2\xE7\xB3\xF6!";
    default:
      return "\xC6\xE4\xCB\xFB\xD6\xC2\xC3\xFC\xB4\xED\xCE\xF3!";
  }
}

}  // namespace vz

namespace {

// The header line: return number, message, total, cookies, next-page field, each closed by "|",
// then the line separator. Returns what snprintf returns.
int FormatHeader(char* out, size_t size, int32_t returnNo, const char* message, int32_t total,
                 const char* cookies, const char* nextPage) {
  return std::snprintf(out, size, "%-ld%c%s%c%-ld%c%s%c%s%c%s", static_cast<long>(returnNo), '|',
                       message, '|', static_cast<long>(total), '|', cookies, '|', nextPage, '|',
                       "\r\n");
}

// Escapes src[0, length) into scratch behind the prefix (at most one character), room for
// the longest escape code included. Returns the field, or null when the escape fails or there is
// no room; noRoom is set in the latter case.
const char* EscapeField(const unsigned char* src, uint32_t length, const char* prefix,
                        Scratch& scratch, bool& noRoom) {
  const size_t skip = std::strlen(prefix);
  const uint64_t room = 2 * uint64_t(length) + 2;
  if (room > 0x7FFFFFFF) return nullptr;
  char* field = scratch.ReserveText(room + skip);
  if (!field) {
    noRoom = true;
    return nullptr;
  }
  std::memcpy(field, prefix, skip);
  if (EscapeEncode(src, length, field + skip, static_cast<int32_t>(room)) < 0) return nullptr;
  return field;
}

}  // namespace

int CQdCommon::SetReturn3(int32_t returnNo, const char* message, int32_t total, const char* cookies,
                          int32_t cookieLength, const char* nextPageId) {
  ForgetCursor();
  Scratch cookieScratch, pageScratch, messageScratch, headerScratch;
  // A field whose scratch cannot be had is fatal 5, as for the header's own scratch: a header
  // with a stand-in message or without its cookies must not go out as a success.
  bool noRoom = false;
  // A negative length is no cookie text: the field stays empty.
  const char* cookieField = "";
  if (cookies && cookieLength > 0) {
    cookieField = EscapeField(reinterpret_cast<const unsigned char*>(cookies),
                              static_cast<uint32_t>(cookieLength), "", cookieScratch, noRoom);
    if (!cookieField) cookieField = "";
  }
  // A given but empty identifier still gives "P": the reader can tell it from no next page.
  const char* pageField = "";
  if (nextPageId) {
    pageField =
        EscapeField(reinterpret_cast<const unsigned char*>(nextPageId),
                    static_cast<uint32_t>(std::strlen(nextPageId)), "P", pageScratch, noRoom);
    if (!pageField) pageField = "P";
  }
  const char* messageField = "";
  if (message && *message) {
    messageField =
        EscapeField(reinterpret_cast<const unsigned char*>(message),
                    static_cast<uint32_t>(std::strlen(message)), "", messageScratch, noRoom);
    if (!messageField) messageField = kQdEscapeFailureMessage;
  }

  if (noRoom && !lastFatalError) lastFatalError = kQdErrNoScratch;
  // The header scratch is sized from the fields, so none of them is ever cut.
  if (!lastFatalError) {
    const int h = FormatHeader(nullptr, 0, returnNo, messageField, total, cookieField, pageField);
    char* header = h < 0 ? nullptr : headerScratch.ReserveText(size_t(h) + 1);
    if (!header) {
      lastFatalError = kQdErrNoScratch;
    } else if (uint64_t(textLen) + uint32_t(h) + 1 >= bufferLen) {
      lastFatalError = kQdErrReturnOverflow;
    } else {
      FormatHeader(header, size_t(h) + 1, returnNo, messageField, total, cookieField, pageField);
      std::memmove(binding.buffer + h, binding.buffer, textLen);
      std::memcpy(binding.buffer, header, size_t(h));
      textLen += uint32_t(h);
      TerminateText();
      linePos = textLen;
      return 1;
    }
  }

  // The error header replaces the whole text; when even it does not fit, it is cut to
  // bufferLen - 1 characters and terminated. An unbound message gets nothing written.
  const char* reason = QdFatalErrorMessage(lastFatalError);
  uint32_t written = 0;
  if (binding.buffer && bufferLen > 0) {
    const int h = FormatHeader(nullptr, 0, -2, reason, 0, cookieField, pageField);
    char* header = h < 0 ? nullptr : headerScratch.ReserveText(size_t(h) + 1);
    if (header) {
      FormatHeader(header, size_t(h) + 1, -2, reason, 0, cookieField, pageField);
      written = uint32_t(h) < bufferLen - 1 ? uint32_t(h) : bufferLen - 1;
      std::memcpy(binding.buffer, header, written);
    }
    binding.buffer[written] = '\0';
    TextEndsAt(written);
  }
  textLen = written;
  linePos = textLen;
  return 0;
}

int CQdCommon::SetReturn2(int32_t returnNo, const char* message, int32_t total, CQdCookies* cookies,
                          const char* nextPageId) {
  if (!cookies) return SetReturn3(returnNo, message, total, nullptr, 0, nextPageId);
  const uint32_t length = cookies->GetCookiesLength();
  return SetReturn3(returnNo, message, total, cookies->GetCookies(),
                    length > 0x7FFFFFFF ? 0 : static_cast<int32_t>(length), nextPageId);
}

int CQdCommon::SetReturn(int32_t returnNo, const char* message, int32_t total) {
  return SetReturn2(returnNo, message, total, nullptr, nullptr);
}

int32_t CQdCommon::GetReturnNo() {
  char number[260] = {};
  if (!GetItemValueWithMapper(0, number, sizeof number, 0, 0, 0)) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(ParseDecimal(number)));
}

int32_t CQdCommon::GetTotalReturn() {
  char number[260] = {};
  if (!GetItemValueWithMapper(2, number, sizeof number, 0, 0, 0)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(ParseDecimal(number)));
}

char* CQdCommon::GetErrmsg(char* output, uint16_t size) {
  return GetItemValueWithMapper(1, output, size, 0, 0, 0);
}

char* CQdCommon::GetCookies(char* output, uint16_t size) {
  return GetItemValueWithMapper(3, output, size, 0, 0, 0);
}

char* CQdCommon::GetNextPageId(char* output, uint16_t size) {
  return GetItemValueWithMapper(4, output, size, 0, 0, 0);
}
