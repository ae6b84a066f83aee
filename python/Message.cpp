// vivozuzar.Message: an answer written row by row and given its return header, or a request set
// by field number, in a buffer the Message owns, through the library's CQdCommon.
#include <cstring>

#include "Binding.h"

namespace vzpy {

namespace {

// The library's limits on one value: item lengths are 16-bit, and a text of 65,535 bytes or
// more is the library's fatal error 6; the digit code carries at most 341 bytes (three digits a
// byte in its 1,024-byte scratch) and cuts a longer text, so such a value is refused here
// rather than sent cut.
constexpr size_t kLongValue = vz::kMaxItemValue;
constexpr size_t kDigitCodeBytes = vz::kMaxDigitCodedText;

// Turns one Python argument into field numbers: None gives an empty list, and otherwise the
// iterable is walked once, its order and duplicates kept. The argument's name in `what` opens the
// text of each refusal. True passes the int test, as a bool is an int in Python, and counts as
// field 1.
std::vector<uint16_t> FieldList(py::handle fields, const char* what) {
  std::vector<uint16_t> out;
  if (fields.is_none()) return out;
  for (py::handle f : py::iter(fields)) {
    if (!PyLong_Check(f.ptr())) throw py::type_error(std::string(what) + ": field numbers are int");
    // The range is tested in the wide type, before the narrowing below: 65,537 is refused here,
    // where a bare cast to 16 bits would make it field 1.
    const long long n = f.cast<long long>();
    if (n < 1 || n > 65535)
      throw py::value_error(std::string(what) + ": " + std::to_string(n) + " is no field number");
    out.push_back(static_cast<uint16_t>(n));
  }
  return out;
}

// True when the field stands in either column list of the structure, the unmapped or the mapped
// one. That is wider than AddRow, which looks in the unmapped list alone, so a coding may be
// declared for a field that rows cannot carry.
bool Lists(const Dictionary& d, uint16_t structID, uint16_t field) {
  for (bool mapped : {false, true})
    for (const Column& c : Columns(d, structID, mapped))
      if (c.field == field) return true;
  return false;
}

// One class serves both kinds of message, and `answer_`, fixed at construction, decides which
// calls are open. An answer goes AddRow as often as needed, then SetReturnHeader once; a request
// goes SetItem for its fields, then CloseLine or FillCacheAndAddLine. A call of the other kind
// raises Error before it touches the buffer. Both kinds pass their values through Bytes, so the
// limits on a value are the same for rows and items.
class Message : public CQdCommon {
 public:
  // The base class takes the plain dictionary pointer, while the lease is made from the shared
  // one. A capacity of 0 or 1 is raised to 2, so the library is never bound to a buffer without
  // room for at least two bytes.
  Message(const std::shared_ptr<Dictionary>& d, uint16_t structID, uint32_t capacity, bool answer,
          CodedFields coded)
      : CQdCommon(d.get()),
        lease_(d),
        buffer_(capacity < 2 ? 2 : capacity, '\0'),
        coded_(std::move(coded)),
        answer_(answer) {
    RequireStruct(*d, structID);
    // CreateStruct reports success as 0, whereas the writing calls below report it as 1. It is
    // handed the address and size of buffer_, so from here on the vector must not be resized or
    // reassigned: the library would go on writing to the old storage.
    if (CreateStruct(structID, buffer_.data(), static_cast<uint32_t>(buffer_.size())) != 0)
      Raise("MessageError", "the library cannot bind structure " + std::to_string(structID));
    InitBuffer();
  }

  // A row in the dictionary's column order: a sequence of one value per column, or a mapping
  // of field number to value (fields left out are empty items).
  void AddRow(py::handle values) {
    // The three refusals come before any conversion, so a row that cannot be taken costs nothing
    // and changes nothing. A fatal error is sticky in the library, which is why it is asked for at
    // the start of each row and not just after a failed write.
    RequireAnswer("add_row");
    if (headerSet_) Raise("Error", "add_row: the return header is set already");
    if (GetLastFatalError() != 0) RaiseFatal("add_row: the message refuses further rows");
    // The unmapped list gives the order in which items are written. It fixes both what a sequence
    // must look like and where the values of a mapping go.
    const std::vector<Column> columns = Columns(*lease_.get(), GetStructID(), false);
    // Starts with one empty string per column. A field that a mapping leaves out keeps its empty
    // string and is still written as an empty item, so the columns behind it do not shift.
    std::vector<std::string> row(columns.size());
    // The test goes through the abstract class, so a Cache, which is registered as a Mapping,
    // takes this branch just as a dict does.
    if (py::isinstance(values, py::module_::import("collections.abc").attr("Mapping"))) {
      for (auto item : py::dict(py::reinterpret_borrow<py::object>(values))) {
        const uint16_t field = item.first.cast<uint16_t>();
        // The column count stands for "not found". With three columns the valid places are 0 to 2,
        // so 3 after the search means that the structure has no such field and the whole row is
        // refused. Should a field stand in two columns, the last one gets the value.
        size_t at = columns.size();
        for (size_t c = 0; c < columns.size(); ++c)
          if (columns[c].field == field) at = c;
        if (at == columns.size())
          throw py::key_error("field " + std::to_string(field) + " is not in structure " +
                              std::to_string(GetStructID()));
        row[at] = Bytes(field, item.second);
      }
    } else {
      py::sequence seq = py::reinterpret_borrow<py::sequence>(values);
      // The count must match exactly, since values are assigned by position alone; a column
      // without a value is given as None. With four columns a sequence of three is refused, not
      // filled up.
      if (seq.size() != columns.size())
        throw py::value_error("a row of structure " + std::to_string(GetStructID()) + " has " +
                              std::to_string(columns.size()) + " values, not " +
                              std::to_string(seq.size()));
      for (size_t c = 0; c < columns.size(); ++c) row[c] = Bytes(columns[c].field, seq[c]);
    }
    // Every value is converted and checked before the first is written.
    for (size_t c = 0; c < columns.size(); ++c) {
      // A failure here can leave the first items of the row in the buffer. The row is then neither
      // closed nor counted. The number in the error counts from 1: with two rows complete, the
      // failing one is row 3.
      if (Append(columns[c].field, row[c]) != 1)
        RaiseFatal("field " + std::to_string(columns[c].field) + " of row " +
                   std::to_string(rows_ + 1));
    }
    if (AddLine() != 1) RaiseFatal("row " + std::to_string(rows_ + 1));
    // Counted after the line is closed, so rows_ holds complete rows and can serve as the default
    // total of the return header.
    ++rows_;
  }

  // Sets one item of a request by its field number, in the coding declared for that field. A
  // failure may be fatal or a common error, and the result of the call does not tell which, so the
  // error codes are compared afterwards.
  void SetItem(uint16_t field, py::handle value) {
    if (answer_)
      Raise("Error", "an answer is written by add_row; items by field number are for requests");
    const std::string bytes = Bytes(field, value);
    // The fatal code is sticky, so an earlier failure may still show in it. Keeping the old value
    // lets the code below tell a new fatal error from an old one.
    const uint32_t fatalBefore = GetLastFatalError();
    int ok;
    // The digit form takes a C string without a length, which works because Bytes has refused zero
    // bytes for such fields. The binary form takes an explicit length, and the cast to 16 bits
    // loses nothing because Bytes lets at most 65,534 bytes through.
    if (coded_.Digits(field))
      ok = SetItemValue4X(field, bytes.c_str(), 1);
    else
      ok = SetItemBinaryValue(field, reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<uint16_t>(bytes.size()), coded_.Encipher(field),
                              coded_.Base64(field));
    if (ok == 1) return;
    const uint32_t fatal = GetLastFatalError();
    // Fatal when the code changed or when there is no common error to report. With 0 before and
    // after and a common error of 600, the field is reported as missing from the structure; with 1
    // before and after and a common error of 0, fatal error 1 is reported again.
    if (fatal != fatalBefore || GetLastCommonError() == 0)
      RaiseFatal("field " + std::to_string(field));
    const uint32_t common = GetLastCommonError();
    Raise("MessageError",
          "field " + std::to_string(field) +
              (common == 600 ? " is not in structure " + std::to_string(GetStructID())
                             : " has no item in the line being written") +
              " (error " + std::to_string(common) + ")",
          py::int_(common));
  }

  // Fills the cache fields and closes the line in one step. The line is closed even when filling
  // did not succeed, so False means a finished line with gaps, not a request still open.
  bool FillCacheAndAddLine(Cache& store) {
    if (answer_) Raise("Error", "fill_cache_and_add_line is for requests");
    SetCache(&store);
    const int filled = AutoFillCacheAndCookiesToReq();
    // The cache is lent for the one call. Its owner is the Python side, which may drop it at any
    // time afterwards, so the pointer is taken back before AddLine, whose failure would leave this
    // method by an exception.
    SetCache(nullptr);
    if (AddLine() != 1) RaiseFatal("the line cannot be closed");
    return filled == 1;
  }

  void CloseLine() {
    if (answer_) Raise("Error", "add_line is for requests; add_row closes each row of an answer");
    if (AddLine() != 1) RaiseFatal("the line cannot be closed");
  }

  // Arguments are converted first and the header is written last. A bad text, cookie or total
  // therefore throws while headerSet_ is still false, and the caller may try again with other
  // arguments. An earlier fatal error does not stop the call, since it is how the error header
  // gets written.
  void SetReturnHeader(int32_t code, py::handle text, py::object total, py::handle cookies,
                       py::handle nextPage) {
    RequireAnswer("set_return");
    if (headerSet_) Raise("Error", "set_return: the return header is set already");
    // Both strings must live until SetReturn2 returns, because it is given pointers into them.
    std::string message, page;
    // The flag keeps None apart from an empty text: None reaches the library as a null pointer, ""
    // as a pointer to an empty string.
    const bool hasMessage = OptionalText(text, "text", &message);
    const bool hasPage = OptionalText(nextPage, "next_page", &page);
    // Holds the cookies when they come as a dict. It is declared out here, not in the branch that
    // fills it, so that `jar` still points to a living object at the call below. A Cookies object
    // from Python is used directly, without a copy, and None leaves `jar` null.
    Cookies own;
    CQdCookies* jar = nullptr;
    if (py::isinstance<Cookies>(cookies)) {
      jar = cookies.cast<Cookies*>();
    } else if (!cookies.is_none()) {
      for (auto item : py::dict(py::reinterpret_borrow<py::object>(cookies)))
        own.Add(item.first.cast<uint16_t>(), item.second);
      jar = &own;
    }
    // A total given by the caller is not compared with the rows. It may differ on purpose, as when
    // an answer carries 20 rows of 135 found; without it the total would be 20.
    const int32_t count = total.is_none() ? static_cast<int32_t>(rows_) : total.cast<int32_t>();
    // Set before the call, because a failed SetReturn2 has already replaced the answer by an error
    // header. No later row or second header may then be written over it.
    headerSet_ = true;
    if (SetReturn2(code, hasMessage ? message.c_str() : nullptr, count, jar,
                   hasPage ? page.c_str() : nullptr) != 1)
      RaiseFatal("set_return: the answer was replaced by an error header");
  }

  py::bytes Text() {
    // The used length includes the terminating zero, which is not sent: 12 bytes used give 11
    // bytes of text. The test for 0 keeps the subtraction from wrapping. The result is a copy, so
    // later writes do not change it.
    const uint32_t used = GetUsedBufferLen();
    return py::bytes(GetBufferAddress(), used ? used - 1 : 0);
  }

  bool answer() const { return answer_; }
  uint32_t rows() const { return rows_; }
  bool headerSet() const { return headerSet_; }

 private:
  void RequireAnswer(const char* what) const {
    if (!answer_)
      Raise("Error", std::string(what) + " is for answers; a request is set by field number");
  }

  // Reads the library's code at the moment of the call, so it belongs directly after the failed
  // write. The code goes into the text for people and into the exception's `code` for programs.
  [[noreturn]] void RaiseFatal(const std::string& what) {
    const uint32_t code = GetLastFatalError();
    Raise("MessageError",
          what + ": " + FatalMessage(code) + " (fatal error " + std::to_string(code) + ")",
          py::int_(code));
  }

  // The value's bytes, refused (MessageError 6 or ValueError) when the library could not take
  // it whole.
  std::string Bytes(uint16_t field, py::handle value) {
    // None is handled here because ValueBytes refuses it; in a message it means an empty item.
    std::string bytes =
        value.is_none() ? std::string() : ValueBytes(value, "field " + std::to_string(field));
    // The longest value taken is 65,534 bytes. The 6 is raised without asking the library, whose
    // own sticky code stays as it was, so the same answer can still take a corrected row.
    if (bytes.size() >= kLongValue)
      Raise("MessageError",
            "field " + std::to_string(field) + ": " + std::to_string(bytes.size()) +
                " bytes: " + FatalMessage(6) + " (fatal error 6); nothing of it was written",
            py::int_(6));
    if (coded_.Digits(field)) {
      if (bytes.find('\0') != std::string::npos)
        throw py::value_error("field " + std::to_string(field) +
                              ": a digit-coded value holds no zero byte");
      // Bytes are counted, not characters. Chinese text takes two bytes a character in GBK, so 170
      // characters (340 bytes) pass and 171 (342 bytes) are refused.
      if (bytes.size() > kDigitCodeBytes)
        throw py::value_error(
            "field " + std::to_string(field) + ": the digit code carries at most " +
            std::to_string(kDigitCodeBytes) + " bytes, not " + std::to_string(bytes.size()));
    }
    return bytes;
  }

  // Writes the next item of the row and returns the library's result, 1 for success. The field
  // number just selects the coding and is not passed on: the column is decided by the order of the
  // calls, so AddRow must call this once per column, in order, for empty values too.
  int Append(uint16_t field, const std::string& bytes) {
    if (coded_.Digits(field)) return AddItemValue4X(bytes.c_str(), 1);
    return AddItemBinaryValue(reinterpret_cast<const unsigned char*>(bytes.data()),
                              static_cast<uint16_t>(bytes.size()), coded_.Encipher(field),
                              coded_.Base64(field));
  }

  DictionaryLease lease_;
  // The library keeps writing through the address it was given at construction, so the size stays
  // fixed for the life of the message.
  std::vector<char> buffer_;
  CodedFields coded_;
  bool answer_;
  // Goes from false to true once and never back; from then on AddRow and SetReturnHeader refuse.
  bool headerSet_ = false;
  // Complete rows of an answer. A request leaves it at 0, however many lines it closes.
  uint32_t rows_ = 0;
};

// Checks the structure before the field lists are read, so an unknown structure is reported as
// such and not as a field that is missing from it. It also means that no buffer is allocated for
// arguments that are refused.
std::unique_ptr<Message> Make(const std::shared_ptr<Dictionary>& d, uint16_t structID,
                              uint32_t capacity, bool answer, py::handle coded, py::handle base64,
                              py::handle encipher, py::handle digits) {
  RequireStruct(*d, structID);
  return std::make_unique<Message>(d, structID, capacity, answer,
                                   ReadCodedFields(*d, structID, coded, base64, encipher, digits));
}

// Shared by the docstrings of both factories. The joined string there is a temporary that lasts to
// the end of the statement, which is enough because pybind11 keeps its own copy of a docstring.
const char* const kCodedDoc =
    "coded lists fields enciphered under the library key and then Base64-coded (the library's "
    "`coded` flag); encipher and base64 give one form alone; digits the digit code. ";

}  // namespace

// Reads the four lists and then checks them together, so a mistake surfaces when the message is
// made and not at its first row.
CodedFields ReadCodedFields(const Dictionary& dict, uint16_t structID, py::handle coded,
                            py::handle base64, py::handle encipher, py::handle digits) {
  CodedFields f;
  f.coded = FieldList(coded, "coded");
  f.base64 = FieldList(base64, "base64");
  f.encipher = FieldList(encipher, "encipher");
  f.digits = FieldList(digits, "digits");
  for (const auto* list : {&f.coded, &f.base64, &f.encipher, &f.digits})
    for (uint16_t field : *list)
      if (!Lists(dict, structID, field))
        throw py::value_error("field " + std::to_string(field) + " is not in structure " +
                              std::to_string(structID));
  // Enciphering and Base64 may meet on one field, but the digit code excludes both. Append and
  // SetItem rely on this: they ask for digits first and then ignore the other two flags.
  for (uint16_t field : f.digits)
    if (f.Encipher(field) || f.Base64(field))
      throw py::value_error("field " + std::to_string(field) +
                            ": the digit code is a form of its own, not combined with the others");
  return f;
}

// No constructor is bound, so Python code makes a Message through `answer` or `request`, and the
// kind is settled before any other method can be called.
void DefineMessage(py::module_& m) {
  py::class_<Message>(m, "Message",
                      "A common message being written, in a buffer of its own: an answer "
                      "(Message.answer: rows, then set_return) or a request (Message.request: "
                      "items by field number, then add_line or fill_cache_and_add_line). "
                      "bytes(message) is the text to send. A refusal raises MessageError with the "
                      "library's error code; after a fatal one an answer takes no further rows, "
                      "and set_return then writes the error header (return number -2 and the "
                      "code's message), which bytes(message) gives.")
      .def_static(
          "answer",
          [](std::shared_ptr<Dictionary> d, uint16_t structID, uint32_t capacity, py::object coded,
             py::object base64, py::object encipher, py::object digits) {
            return Make(d, structID, capacity, true, coded, base64, encipher, digits);
          },
          py::arg("dictionary"), py::arg("struct_id"), py::kw_only(),
          py::arg("capacity") = 1u << 20, py::arg("coded") = py::tuple(),
          py::arg("base64") = py::tuple(), py::arg("encipher") = py::tuple(),
          py::arg("digits") = py::tuple(),
          (std::string("An answer of structure struct_id in a buffer of capacity bytes. ") +
           kCodedDoc)
              .c_str())
      .def_static(
          "request",
          [](std::shared_ptr<Dictionary> d, uint16_t structID, uint32_t capacity, py::object coded,
             py::object base64, py::object encipher, py::object digits) {
            // The same arguments as for an answer, but with a default buffer of 65,536 bytes
            // instead of 1,048,576.
            return Make(d, structID, capacity, false, coded, base64, encipher, digits);
          },
          py::arg("dictionary"), py::arg("struct_id"), py::kw_only(),
          py::arg("capacity") = 1u << 16, py::arg("coded") = py::tuple(),
          py::arg("base64") = py::tuple(), py::arg("encipher") = py::tuple(),
          py::arg("digits") = py::tuple(),
          (std::string("A request of structure struct_id in a buffer of capacity bytes. ") +
           kCodedDoc)
              .c_str())
      .def("add_row", &Message::AddRow, py::arg("values"),
           "Appends one row: a sequence with one value per column in the dictionary's column "
           "order (dictionary.unmapped_structs[struct_id]), or a mapping of field number to "
           "value (fields left out stay empty). Values are str (written as GBK), bytes, int or "
           "None (empty). A value of 65,535 bytes or more is refused before anything of the row "
           "is written (MessageError 6); a refusal of the library (no room: 1, 4; a coded form: "
           "2, 3, 5) leaves the message refusing further rows.")
      .def("__setitem__", &Message::SetItem, py::arg("field"), py::arg("value"),
           "Sets the request's item of that field (str as GBK, bytes, int, None). MessageError "
           "600 for a field the structure does not list.")
      .def("add_line", &Message::CloseLine, "Closes the request's line (\"\\r\\n\").")
      .def("fill_cache_and_add_line", &Message::FillCacheAndAddLine, py::arg("cache"),
           "Sets the request's cache fields from the cache, then closes the line whatever that "
           "gave. True when every cache field had a value in the cache; False when one had none "
           "(the later ones are then left empty, as the library does).")
      .def("set_return", &Message::SetReturnHeader, py::arg("code"), py::arg("text") = py::none(),
           py::arg("total") = py::none(), py::arg("cookies") = py::none(),
           py::arg("next_page") = py::none(),
           "Puts the return header in front of the rows: return number, message text, total "
           "(default: the rows written), cookies (a Cookies or a dict of field to value) and the "
           "next-page identifier (None: no next page). Raises MessageError when the answer had "
           "a fatal error or the header does not fit (7): the text is then the error header.")
      .def("__bytes__", &Message::Text, "The text to send (without a terminating zero byte).")
      .def_property_readonly("struct_id", &Message::GetStructID, "The structure written.")
      .def_property_readonly(
          "kind", [](const Message& msg) { return msg.answer() ? "answer" : "request"; },
          "\"answer\" or \"request\".")
      .def_property_readonly("rows", &Message::rows, "Rows written so far (answers).")
      .def_property_readonly("capacity", &Message::GetMaxBufferLen, "The buffer's size in bytes.")
      .def_property_readonly("fatal_error", &Message::GetLastFatalError,
                             "The library's sticky fatal error code, 0 when none.")
      .def_property_readonly("common_error", &Message::GetLastCommonError,
                             "The last common error code (600, 601), 0 when none.")
      .def("__repr__", [](Message& msg) {
        return py::str("<vivozuzar.Message {} of structure {}: {} bytes>")
            .format(msg.answer() ? "answer" : "request", msg.GetStructID(),
                    msg.GetUsedBufferLen() - 1);
      });
}

}  // namespace vzpy
