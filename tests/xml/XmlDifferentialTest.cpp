// The reader against libxml2 over generated well-formed documents inside the accepted subset:
// both must see the same element names, attributes (in order), trimmed texts and nesting.
#if VZ_HAVE_LIBXML2

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <random>
#include <string>

#include "tests/support/Hex.h"
#include "xml/XmlDocument.h"

using vz::CXmlAttrib;
using vz::CXmlDocument;
using vz::CXmlNode;
using vz::XML_NODE_DECL;
using vz::XML_NODE_TEXT;

namespace {

// These four bytes are what XML counts as white space; Trim and the skipping of blank texts in
// DumpLibxml both rest on this set.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Narrows a half-open range [b, e) from both ends. An all-blank string ends with b == e and gives
// "", which DumpLibxml takes as no text at all.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// libxml2 turns tab and line feed in attribute values into spaces; the reader keeps the bytes.
std::string NormaliseValue(std::string v) {
  // A carriage return needs no case here because Value never draws one.
  for (char& c : v)
    if (c == '\t' || c == '\n') c = ' ';
  return v;
}

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  std::string Document() {
    std::string out;
    // XML allows the declaration only at the very first byte, so the blanks come after it.
    if (Pick(2)) out += "<?xml version=\"1.0\"" + std::string(Pick(2) ? " " : "") + "?>";
    out += Blanks();
    Element(&out, 0);
    out += Blanks();
    return out;
  }

 private:
  // Gives 0 to n - 1, so Pick(2) is a coin toss; n must be positive, as the remainder by zero is
  // undefined.
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  char From(const char* set) {
    size_t n = std::char_traits<char>::length(set);
    return set[rng_() % n];
  }

  // The 7 must match the number of choices. The empty string stands twice, so two picks in seven
  // add nothing.
  std::string Blanks() {
    const char* choices[] = {"", "", " ", "\t", "\n", "\r\n", "  \r\n\t"};
    return choices[Pick(7)];
  }

  std::string Name() {
    std::string n(1, From("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_"));
    int len = Pick(8);
    for (int i = 0; i < len; ++i)
      n += From("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.");
    // A name shorter than three characters cannot begin with "xml", even after Element appends its
    // index digit, so it stays as drawn.
    if ((n[0] == 'x' || n[0] == 'X') && n.size() >= 3) n[0] = 'q';  // "xml..." is reserved
    return n;
  }

  // After a name: a separator that keeps the name on its line.
  std::string AfterName() {
    // Each choice starts with a space or tab because the reader refuses a name followed directly
    // by a line break: "<a\n/>" fails, while "<a \nb='1' \n/>" loads.
    const char* choices[] = {" ", "\t", " \n ", " \r\n\t", "  "};
    return choices[Pick(5)];
  }

  // The enclosing quote is dropped when drawn, so the value can be shorter than len or empty. The
  // set has no "<" or "&", which XML does not allow bare in a value.
  std::string Value(char quote) {
    std::string v;
    int len = Pick(12);
    for (int i = 0; i < len; ++i) {
      char c = From("abcXYZ019 .,;:!#$%()*+-/=?@[]^_{}~|>\t\n\"'");
      if (c != quote) v += c;
    }
    return v;
  }

  // The set leaves out "<" and "&", which would start markup, and "]", so the forbidden "]]>"
  // cannot arise. It also has no carriage return, which libxml2 would rewrite inside a text; those
  // from Blanks sit at the ends and are trimmed.
  std::string Text() {
    std::string t;
    int len = 1 + Pick(16);
    for (int i = 0; i < len; ++i) t += From("abcXYZ019 .,;:!#$%()*+-/=?@^_{}~|>\t\n\"'");
    return Blanks() + t + Blanks();
  }

  void Element(std::string* out, int depth) {
    std::string name = Name();
    *out += "<" + name;
    int attribs = Pick(4);
    for (int i = 0; i < attribs; ++i) {
      // The last character is the index, 0 to 3, so no two names can be equal; libxml2 refuses a
      // repeated attribute.
      std::string an = Name() + std::to_string(i);  // unique within the element
      char quote = Pick(2) ? '"' : '\'';
      *out += AfterName() + an + (Pick(2) ? "" : " ") + "=" + (Pick(2) ? "" : " ") + quote +
              Value(quote) + quote;
    }
    if (Pick(2)) *out += AfterName();
    // Elements at depth 5 get no children, which ends the recursion at six levels counting the
    // root.
    int children = depth < 5 ? Pick(5) : 0;
    if (children == 0 && Pick(2)) {
      *out += "/>";
      return;
    }
    *out += ">";
    // Two texts in a row would run together into one, so after a text the next child is an
    // element.
    bool lastWasText = false;
    for (int i = 0; i < children; ++i) {
      if (!lastWasText && Pick(3) == 0) {
        *out += Text();
        lastWasText = true;
      } else {
        *out += Blanks();
        Element(out, depth + 1);
        lastWasText = false;
      }
    }
    *out += Blanks() + "</" + name + (Pick(3) ? "" : AfterName()) + ">";
  }

  std::mt19937 rng_;
};

// The same rendering as DumpXml without the empty-element mark, from libxml2's tree.
void DumpLibxml(const xmlNode* first, std::string* out) {
  // Blank texts are skipped, so the first node need not be the first one written; the separator
  // depends on what was written, not on n != first.
  bool any = false;
  for (const xmlNode* n = first; n; n = n->next) {
    if (n->type == XML_TEXT_NODE) {
      std::string text = Trim(reinterpret_cast<const char*>(n->content));
      if (text.empty()) continue;
      if (any) *out += ' ';
      *out += '\'' + text + '\'';
      any = true;
      continue;
    }
    if (n->type != XML_ELEMENT_NODE) continue;
    if (any) *out += ' ';
    any = true;
    *out += reinterpret_cast<const char*>(n->name);
    *out += '[';
    for (const xmlAttr* a = n->properties; a; a = a->next) {
      if (a != n->properties) *out += ',';
      // The string is a fresh allocation that xmlFree must release. It can be null for an empty
      // value, which is then written as "".
      xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
      *out += std::string(reinterpret_cast<const char*>(a->name)) + "=\"" +
              (v ? reinterpret_cast<const char*>(v) : "") + '"';
      xmlFree(v);
    }
    *out += "]{";
    DumpLibxml(n->children, out);
    *out += '}';
  }
}

// The reader's tree in the same rendering, values normalised as libxml2 does.
void DumpOurs(const CXmlDocument& doc, const CXmlNode* first, std::string* out) {
  for (const CXmlNode* n = first; n; n = doc.GetNextSibling(n)) {
    if (n != first) *out += ' ';
    // The text is written untrimmed, so outer blanks kept by the reader would show up as a
    // difference.
    if (n->type == XML_NODE_TEXT) {
      *out += '\'' + std::string(n->name) + '\'';
      continue;
    }
    *out += n->name;
    *out += '[';
    for (const CXmlAttrib* a = doc.GetFirstAttrib(n); a; a = doc.GetNextAttrib(a)) {
      if (a != n->firstAttrib) *out += ',';
      *out += std::string(a->name) + "=\"" + NormaliseValue(a->value) + '"';
    }
    *out += "]{";
    DumpOurs(doc, n->firstChild, out);
    *out += '}';
  }
}

}  // namespace

TEST(XmlDifferential, SameTreeAsLibxml2OverGeneratedDocuments) {
  // The fixed seed makes a failing document come up again on the next run of the same build.
  Generator gen(20240611);
  for (int i = 0; i < 600; ++i) {
    std::string text = gen.Document();
    xmlDocPtr ref = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(ref, nullptr) << "generator made a document libxml2 refuses: " << text;
    std::string want;
    DumpLibxml(xmlDocGetRootElement(ref), &want);
    // libxml2 fills in version "1.0" even without a declaration, so the text itself decides. This
    // reads ref and so must come before xmlFreeDoc.
    bool declared = ref->version && text.compare(0, 5, "<?xml") == 0;
    xmlFreeDoc(ref);

    CXmlDocument doc;
    ASSERT_EQ(doc.LoadBuffer(text.data(), static_cast<int32_t>(text.size())), 1) << Hex(text);
    const CXmlNode* first = doc.GetFirstChild(nullptr);
    // The reader keeps the declaration as a top-level node, whereas the libxml2 dump starts at the
    // root element, so it is stepped over here.
    if (first && first->type == XML_NODE_DECL) first = first->nextSibling;
    std::string got;
    DumpOurs(doc, first, &got);
    EXPECT_EQ(got, want) << text;
    if (declared) {
      EXPECT_STREQ(doc.GetAttrib(doc.SelectNode("xml"), "version"), "1.0");
    }
  }
}

#endif  // VZ_HAVE_LIBXML2
