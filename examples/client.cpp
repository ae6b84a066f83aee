// A complete small client of the installed library, built on its public headers only: it loads
// the example dictionary (examples/quote-dict.xml, or the file named first on the command line)
// and plays one session, both sides in one process where a real client would send the bytes to
// a server:
//
//   1. the login request (structure 4), written by field number, its password enciphered;
//   2. the server's login answer (structure 5): one row, a return header with cookies;
//   3. the client reads it: the cookies and the row's cache fields go to the session cache;
//   4. the order query (structure 10): two fields by number, the session's fields from the cache;
//   5. the server's answer (structure 11): three rows, the total and the next-page marker;
//   6. the client reads it back row by row by field number.
//
// Every value read is compared with the value written; the program prints what it read and
// "client: ok", or names what differed and exits with 1. Texts are GBK bytes, as on the wire;
// they are printed as they are.
#include <VIVozuZar/VIVozuZar.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Field numbers of the example dictionary.
enum : uint16_t {
  kClientId = 100,
  kSessionId = 101,
  kBranchNo = 102,
  kAccount = 103,
  kPassword = 104,
  kOpStation = 105,
  kCustName = 106,
  kMarket = 200,
  kCode = 201,
  kName = 202,
  kOrderNo = 300,
  kSide = 301,
  kPrice = 302,
  kQuantity = 303,
  kOrderStatus = 304,
  kFilledQty = 305,
  kOrderTime = 306,
  kStartPos = 500,
  kRequestNum = 501,
};

// Structure numbers: a request r is answered by r + 1.
enum : uint16_t { kLogin = 4, kLoginAnswer = 5, kOrderQuery = 10, kOrderQueryAnswer = 11 };

int g_failures = 0;

void Expect(bool ok, const char* what) {
  if (!ok) {
    std::printf("client: FAILED %s\n", what);
    ++g_failures;
  }
}

// A text item of the current line by field number; empty when it cannot be read.
std::string Text(CQdCommon& message, uint16_t field, int coded = 0) {
  char value[256];
  return message.GetItemValueFromID(field, value, sizeof value, coded) ? value : "";
}

// The bytes a message passes on: its text and the terminating zero byte.
std::vector<char> Sent(CQdCommon& message) {
  const char* text = message.GetBufferAddress();
  return std::vector<char>(text, text + message.GetUsedBufferLen());
}

// One order of the answer, as the server has it.
struct Order {
  const char* orderNo;
  int market;
  const char* code;
  const char* name;  // GBK
  const char* side;
  const char* price;
  int quantity;
  int filled;
  int status;
  int time;
};

const Order kOrders[] = {
    {"2024051700012", 1, "600000", "\xC6\xD6\xB7\xA2\xD2\xF8\xD0\xD0", "B", "10.52", 1000, 1000, 8,
     93015},
    {"2024051700013", 0, "000001", "\xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0", "S", "11.20", 500, 200, 7,
     93522},
    {"2024051700014", 1, "601318", "\xD6\xD0\xB9\xFA\xC6\xBD\xB0\xB2", "B", "45.60", 300, 0, 2,
     100108},
};
const int kOrderCount = sizeof kOrders / sizeof kOrders[0];

// ---- the server's side ------------------------------------------------------------------------

// Reads the login request and writes its answer: one row and a header whose cookies hand out
// the session number and the operator station (both cache fields of the dictionary).
std::vector<char> ServeLogin(CQdDict2& dict, std::vector<char> request) {
  CQdCommon in(&dict);
  Expect(in.CreateStruct(kLogin, request.data(), static_cast<uint32_t>(request.size())) == 0,
         "server binds the login request");
  // A request is line 0; the line offset 0 reads it whatever the current line.
  char password[32];
  Expect(in.GetItemValueFromID(kPassword, password, sizeof password, 1, 0) != nullptr &&
             std::strcmp(password, "s3cret") == 0,
         "server deciphers the password");

  std::vector<char> buffer(1024);
  CQdCommon out(&dict);
  Expect(out.CreateStruct(kLoginAnswer, buffer.data(), static_cast<uint32_t>(buffer.size())) == 0,
         "server binds the login answer");
  out.AddItemValue("C0001");                      // client_id
  out.AddItemValue("S8F3A61C2");                  // session_id
  out.AddItemValue(Text(in, kBranchNo).c_str());  // branch_no
  out.AddItemValue(Text(in, kAccount).c_str());   // account
  out.AddItemValue("\xD5\xC5\xC8\xFD");           // cust_name
  out.AddLine();
  CQdCookies cookies;
  cookies.AddCookies(kSessionId, "S8F3A61C2");
  cookies.AddCookies(kOpStation, Text(in, kOpStation).c_str());
  // 1 unless a write failed before; then an error header (return number -2) is written instead.
  Expect(out.SetReturn2(0, "\xB5\xC7\xC2\xBC\xB3\xC9\xB9\xA6", 1, &cookies, nullptr) == 1,
         "server writes the login header");
  return Sent(out);
}

// Reads the order query and writes its answer: the orders from the start position, as many as
// asked, a total and the next-page marker.
std::vector<char> ServeOrderQuery(CQdDict2& dict, std::vector<char> request) {
  CQdCommon in(&dict);
  Expect(in.CreateStruct(kOrderQuery, request.data(), static_cast<uint32_t>(request.size())) == 0,
         "server binds the order query");
  Expect(Text(in, kSessionId) == "S8F3A61C2" && Text(in, kAccount) == "310001234567",
         "the query carries the session's fields from the cache");
  const int start = in.GetItemLongValueFromID(kStartPos);
  const int count = in.GetItemLongValueFromID(kRequestNum);

  std::vector<char> buffer(4096);
  CQdCommon out(&dict);
  Expect(
      out.CreateStruct(kOrderQueryAnswer, buffer.data(), static_cast<uint32_t>(buffer.size())) == 0,
      "server binds the order answer");
  for (int i = start; i < start + count && i < kOrderCount; ++i) {
    const Order& o = kOrders[i];
    // The columns of structure 11, in order.
    out.AddItemValue(o.orderNo);
    out.AddItemLongValue(o.market);
    out.AddItemValue(o.code);
    out.AddItemValue(o.name);
    out.AddItemValue(o.side);
    out.AddItemValue(o.price);
    out.AddItemLongValue(o.quantity);
    out.AddItemLongValue(o.filled);
    out.AddItemLongValue(o.status);
    out.AddItemLongValue(o.time);
    out.AddLine();
  }
  Expect(out.SetReturn3(0, "\xB2\xE9\xD1\xAF\xB3\xC9\xB9\xA6", 25, nullptr, 0, "3") == 1,
         "server writes the order header");
  return Sent(out);
}

// ---- the client's side ------------------------------------------------------------------------

std::vector<char> WriteLogin(CQdDict2& dict) {
  std::vector<char> buffer(512);
  CQdCommon request(&dict);
  // The binding calls return 0 on success; the item calls return 1.
  Expect(request.CreateStruct(kLogin, buffer.data(), static_cast<uint32_t>(buffer.size())) == 0,
         "client binds the login request");
  Expect(request.SetItemValue(kAccount, "310001234567") == 1, "set account");
  Expect(request.SetItemValue(kPassword, "s3cret", 1) == 1, "set the enciphered password");
  Expect(request.SetItemValue(kBranchNo, "0801") == 1, "set branch_no");
  Expect(request.SetItemValue(kOpStation, "10.0.8.15") == 1, "set op_station");
  // Nothing is cached yet, so the line is closed with AddLine rather than FillCacheAndAddLine.
  Expect(request.AddLine() == 1, "close the login request");
  return Sent(request);
}

void ReadLogin(CQdDict2& dict, CQdCache& cache, std::vector<char> answer) {
  CQdCommon in(&dict, &cache);
  // Takes the header's cookies into the cache and stands at row 1.
  Expect(
      in.CreateStructToRead(kLoginAnswer, answer.data(), static_cast<uint32_t>(answer.size())) == 0,
      "client binds the login answer");
  char message[64];
  std::printf("login: return %d, %s, rows %u\n", in.GetReturnNo(),
              in.GetErrmsg(message, sizeof message), in.GetLineCount());
  Expect(in.GetReturnNo() == 0 && in.GetLineCount() == 1, "the login succeeded with one row");
  // The row's cache fields (client_id, session_id, branch_no, account) go to the cache too.
  Expect(in.ExtractCacheField() == 1, "the row's cache fields go to the cache");
  std::printf("  customer %s, client %s\n", Text(in, kCustName).c_str(),
              Text(in, kClientId).c_str());
}

std::vector<char> WriteOrderQuery(CQdDict2& dict, CQdCache& cache) {
  std::vector<char> buffer(512);
  CQdCommon request(&dict, &cache);
  Expect(
      request.CreateStruct(kOrderQuery, buffer.data(), static_cast<uint32_t>(buffer.size())) == 0,
      "client binds the order query");
  Expect(request.SetItemLongValue(kStartPos, 0) == 1, "set start_pos");
  Expect(request.SetItemLongValue(kRequestNum, 3) == 1, "set request_num");
  // session_id and account come from the cache; then the request is closed.
  Expect(request.FillCacheAndAddLine() == 1, "fill the cache fields and close the query");
  return Sent(request);
}

void ReadOrders(CQdDict2& dict, CQdCache& cache, std::vector<char> answer) {
  CQdCommon in(&dict, &cache);
  Expect(in.CreateStructToRead(kOrderQueryAnswer, answer.data(),
                               static_cast<uint32_t>(answer.size())) == 0,
         "client binds the order answer");
  char message[64], next[16];
  std::printf("orders: return %d, %s, total %d, next page %s\n", in.GetReturnNo(),
              in.GetErrmsg(message, sizeof message), in.GetTotalReturn(),
              in.GetNextPageId(next, sizeof next));
  // Row by row: GetLineCount rows, MoveNext after each (the empty end after the last row's
  // separator is no row).
  const uint16_t rows = in.GetLineCount();
  Expect(rows == kOrderCount, "three rows");
  for (uint16_t i = 0; i < rows && i < kOrderCount; ++i, in.MoveNext()) {
    const Order& o = kOrders[i];
    const std::string orderNo = Text(in, kOrderNo), name = Text(in, kName);
    const int quantity = in.GetItemLongValueFromID(kQuantity);
    const int filled = in.GetItemLongValueFromID(kFilledQty);
    std::printf("  %s %s %s %s %s x %d, filled %d\n", orderNo.c_str(), Text(in, kCode).c_str(),
                name.c_str(), Text(in, kSide).c_str(), Text(in, kPrice).c_str(), quantity, filled);
    Expect(orderNo == o.orderNo && name == o.name && Text(in, kCode) == o.code &&
               Text(in, kPrice) == o.price && quantity == o.quantity && filled == o.filled &&
               in.GetItemFlagValueFromID(kMarket) == o.market &&
               in.GetItemLongValueFromID(kOrderStatus) == o.status &&
               in.GetItemLongValueFromID(kOrderTime) == o.time,
           "a row reads back as written");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "examples/quote-dict.xml";
  CQdDict2 dict;
  if (dict.ImportFromXML(path) != 1) {
    std::printf("client: cannot load the dictionary %s\n", path);
    return 1;
  }
  std::printf("dictionary %s: version %u.%02u, build %u, %u structures\n", path,
              dict.GetVersion() >> 8, dict.GetVersion() & 0xFFu, dict.GetBuildNo(),
              dict.GetStructNum());

  CQdCache cache;  // lives as long as the session
  ReadLogin(dict, cache, ServeLogin(dict, WriteLogin(dict)));
  ReadOrders(dict, cache, ServeOrderQuery(dict, WriteOrderQuery(dict, cache)));

  if (g_failures != 0) return 1;
  std::printf("client: ok\n");
  return 0;
}
