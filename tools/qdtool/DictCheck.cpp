// dict check: whether the library takes a dictionary file or an image and, when it does not, why.
//
// The verdict is the library's (CQdDict2::ImportFromXML, or ImportCommonAndGetUsed for an image).
// The reason is the library's own reading of the refused file (dict/DictFileRefusal.h): where and
// why its XML reader or the steps of its import stopped, run against a dictionary of the shared
// library. The warnings list what the import passes over without a word: entries of the wrong
// name or form, numbers written wrong, numbers and names given twice, an empty dictionary; a
// warning's line is found from where its node's name lies in the document's buffer.
//
// The warnings that compare entries with each other (a name or a number given twice, a field
// listed twice, a name that is not listed) look the earlier entries up in sets and tables kept as
// the entries are read, so that a check takes time in proportion to the file's size (a set's
// logarithm at worst): a dictionary of tens of thousands of fields is checked in a moment.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "Tool.h"
#include "codec/Decimal.h"
#include "dict/DictFileRefusal.h"
#include "dict/QdDictXml.h"

using vz::CXmlDocument;
using vz::CXmlNode;

namespace qdtool {

namespace {

struct Refusal {
  // Also 0 when ReadFile turns a text down for its size before parsing it; Verdict then leaves the
  // line number out of the message.
  size_t line;  // 0 for an image
  std::string why;
};

// Line numbers of offsets into a text, from one pass over its line breaks.
class Lines {
 public:
  // Keeps the offset of each line break in rising order, which the binary search in At depends on.
  // The text itself is not kept, so only the offsets have to live on.
  explicit Lines(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') breaks_.push_back(i);
  }
  size_t At(size_t offset) const {
    return static_cast<size_t>(std::lower_bound(breaks_.begin(), breaks_.end(), offset) -
                               breaks_.begin()) +
           1;
  }

 private:
  std::vector<size_t> breaks_;
};

// ---- places in the text ----

class Places {
 public:
  // Only references are kept, so the document and the line table must outlive this object and
  // anything built on it, such as Warnings.
  Places(const CXmlDocument& doc, const Lines& lines) : doc_(doc), lines_(lines) {}
  size_t Line(const CXmlNode* n) const {
    // The node's name must point into the document's own buffer, whose offsets have to match those
    // of the text that Lines was built from. A null node gives 0, which callers take as "no line".
    return n ? lines_.At(static_cast<size_t>(n->name - doc_.GetBuffer())) : 0;
  }
  // <request id="4">, with the number as the import reads it.
  std::string Element(const CXmlNode* e) const {
    // The cast keeps the low 16 bits, so an id of 65540 is shown as 4, the number it ends up with.
    return Format("<%s id=\"%u\">", e->name, static_cast<uint16_t>(Number(e, "id")));
  }
  int64_t Number(const CXmlNode* n, const char* attrib) const {
    return vz::ParseDecimal(doc_.GetAttrib(n, attrib));
  }
  const CXmlDocument& doc() const { return doc_; }

 private:
  const CXmlDocument& doc_;
  const Lines& lines_;
};

// ---- what the import passes over ----

// The entries of a list, as the import visits them: from the first on, those of the list's entry
// name and form.
std::vector<const CXmlNode*> Entries(const CXmlDocument& doc, const vz::DictFileList& list,
                                     int32_t form) {
  std::vector<const CXmlNode*> taken;
  // Starts at the first node the path finds, so siblings before it are never looked at. A path
  // that finds nothing gives an empty result.
  for (const CXmlNode* n = doc.SelectNode(list.path); n; n = n->nextSibling)
    if (vz::IsDictEntry(n, list.entry, form)) taken.push_back(n);
  return taken;
}

// The form of a name under which two names are equal as vz::NameEquals compares them: every
// byte through vz::LowerAscii. A key of the sets and maps below.
std::string NameKey(const char* name) {
  std::string key(name);
  for (char& c : key) c = static_cast<char>(vz::LowerAscii(c));
  return key;
}

class Warnings {
 public:
  explicit Warnings(const Places& at) : at_(at), doc_(at.doc()) {}

  void Run() {
    // Without a root every check below would add its own "defines no ..." warning, so this one
    // message stands for them all.
    if (!doc_.SelectNode("root")) {
      Warn(nullptr, "no <root> element: the import reads nothing and gives an empty dictionary");
      return;
    }
    Codes(vz::kDictTypes, &typeNames_);
    Codes(vz::kDictAligns, &alignNames_);
    // All fields have to be gathered before the structures are checked: Named returns a pointer
    // into fields_, which a later push_back could leave dangling.
    for (const CXmlNode* f : Walk(vz::kDictFields, vz::XML_NODE_EMPTY)) Field(f);
    if (fields_.empty())
      Warn(nullptr, "the file defines no field: the dictionary has no field records");
    const std::vector<const CXmlNode*> sessions = Walk(vz::kDictSessions, vz::XML_NODE_ELEMENT);
    for (const CXmlNode* s : sessions) Session(s);
    size_t structures = 0;
    vz::ForEachStructElement(doc_, [&](const CXmlNode* e) {
      ++structures;
      Structure(e);
      return true;
    });
    if (structures == 0)
      Warn(nullptr, "the file defines no request or response: the dictionary has no structures");
  }

  std::vector<std::string> lines;

 private:
  struct FieldSeen {
    const CXmlNode* node;
    std::string name;
    uint16_t number;
  };
  static constexpr size_t kNone = SIZE_MAX;

  void Warn(const CXmlNode* n, const std::string& text) {
    const size_t line = at_.Line(n);
    lines.push_back(line ? Format("line %zu: %s", line, text.c_str()) : text);
  }

  // The entries of a list, with a warning for each sibling the import passes over.
  std::vector<const CXmlNode*> Walk(const vz::DictFileList& list, int32_t form) {
    const std::string entryPath(list.path);
    // Cuts the last step off the path to get the list that holds the entries: "a/b/c" gives the
    // path "a/b" and the name "b". If no slash is left, rfind returns npos and npos + 1 wraps to
    // 0, so the whole of listPath is the name.
    const std::string listPath = entryPath.substr(0, entryPath.rfind('/'));
    const std::string listNameText = listPath.substr(listPath.rfind('/') + 1);
    const char* listName = listNameText.c_str();
    const CXmlNode* l = doc_.SelectNode(listPath.c_str());
    const CXmlNode* first = doc_.SelectNode(list.path);
    // A list that is missing or has no children is not reported here; only one that has content
    // but none of the expected entries is.
    if (l && !first && l->firstChild)
      Warn(l, Format("<%s> holds no <%s>: the import reads none", listName, list.entry));
    // Covers the siblings that Entries never sees. The walk stops on reaching first, so first must
    // be a child of l. When there is no first, both sides are null and the loop does not run.
    for (const CXmlNode* n = first ? l->firstChild : nullptr; n != first; n = n->nextSibling)
      if (n->type != vz::XML_NODE_TEXT)
        Warn(n, Format("<%s> before the first <%s> is passed over", n->name, list.entry));
    // From the first entry on, a sibling that is not a proper entry falls into one of three
    // groups: text, the right name in the wrong form, or another name. The form shown in the
    // second message is the one the node has, followed by the one the list needs.
    for (const CXmlNode* n = first; n; n = n->nextSibling) {
      if (vz::IsDictEntry(n, list.entry, form))
        continue;
      else if (n->type == vz::XML_NODE_TEXT)
        Warn(n, Format("text in <%s> is passed over", listName));
      else if (vz::NameEquals(n->name, list.entry))
        Warn(n, Format("<%s> written %s is passed over (write it %s)", list.entry,
                       n->type == vz::XML_NODE_ELEMENT ? "with an end tag" : "as an empty element",
                       form == vz::XML_NODE_EMPTY ? "as <.../>" : "with an end tag"));
      else
        Warn(n, Format("<%s> in <%s> is passed over", n->name, listName));
    }
    return Entries(doc_, list, form);
  }

  // A number attribute the import reads only in part, or not at all.
  void Number(const CXmlNode* n, const char* attrib, const std::string& who, unsigned bits) {
    // A missing attribute is passed over silently; where that matters, as with a field's id or
    // width, the caller warns about it itself.
    const char* text = doc_.GetAttrib(n, attrib);
    if (!text) return;
    const vz::DecimalReach r = vz::ReachOfDecimal(text);
    // Blanks after the digits are allowed, so "12 " gives no warning while "12x" does.
    const char* rest = text + r.length;
    while (*rest == ' ' || *rest == '\t' || *rest == '\r' || *rest == '\n') ++rest;
    // Shows the value as it is stored: the mask keeps the low bits just as the narrowing does. A
    // value of 300 in 8 bits is told as 44, and -1 in 16 bits would be 65535. bits must stay below
    // 64 for the shift to be defined.
    const uint64_t read = static_cast<uint64_t>(vz::ParseDecimal(text)) & ((1ull << bits) - 1);
    if (!r.digits)
      Warn(n, Format("%s%s=\"%s\" is not a number: read as 0", who.c_str(), attrib, text));
    else if (*rest != '\0')
      Warn(n, Format("%s%s=\"%s\" is read as %llu", who.c_str(), attrib, text,
                     static_cast<unsigned long long>(read)));
  }

  void Codes(const vz::DictFileList& list, std::set<std::string>* names) {
    for (const CXmlNode* n : Walk(list, vz::XML_NODE_EMPTY)) {
      Number(n, "id", Format("<%s>: ", list.entry), 8);
      const char* name = doc_.GetAttrib(n, "name");
      names->insert(NameKey(name ? name : ""));
    }
  }

  static bool Listed(const std::set<std::string>& names, const char* name) {
    return names.count(NameKey(name)) != 0;
  }

  void Field(const CXmlNode* n) {
    const char* id = doc_.GetAttrib(n, "id");
    const char* name = doc_.GetAttrib(n, "name");
    const char* desc = doc_.GetAttrib(n, "desc");
    const char* type = doc_.GetAttrib(n, "type");
    const char* align = doc_.GetAttrib(n, "align");
    const FieldSeen seen{n, name ? name : "", static_cast<uint16_t>(at_.Number(n, "id"))};
    const std::string who = Format("field '%s': ", seen.name.c_str());
    if (seen.number == 0)
      Warn(n, Format("field '%s' has %s: its number is 0 and no session can name it",
                     seen.name.c_str(), id ? Format("the id \"%s\"", id).c_str() : "no id"));
    else
      Number(n, "id", who, 16);
    if (!doc_.GetAttrib(n, "width")) Warn(n, who + "no width: read as 0");
    Number(n, "width", who, 16);
    Number(n, "visible", who, 8);
    Number(n, "cache", who, 8);
    if (desc && strlen(desc) > vz::kDictDescBytes)
      Warn(n, Format("%sdesc is cut to its first %zu bytes", who.c_str(), vz::kDictDescBytes));
    if (type && *type && !Listed(typeNames_, type))
      Warn(n, Format("%stype '%s' is not listed (code 0)", who.c_str(), type));
    if (align && *align && !Listed(alignNames_, align))
      Warn(n, Format("%salign '%s' is not listed (code 0)", who.c_str(), align));
    // The first field of a name or a number is the one sessions and lookups find.
    const auto named = firstNamed_.emplace(NameKey(seen.name.c_str()), fields_.size());
    if (!named.second)
      Warn(n, Format("field name '%s' is also on line %zu: sessions find the first",
                     seen.name.c_str(), at_.Line(fields_[named.first->second].node)));
    size_t& numbered = firstNumbered_[seen.number];
    if (seen.number != 0 && numbered != kNone)
      Warn(n, Format("%snumber %u is also given on line %zu: lookups find the first", who.c_str(),
                     seen.number, at_.Line(fields_[numbered].node)));
    else if (seen.number != 0)
      numbered = fields_.size();
    fields_.push_back(seen);
  }

  void Session(const CXmlNode* s) {
    const CXmlNode* request = doc_.FindChild(s, "request");
    const CXmlNode* response = doc_.FindChild(s, "response");
    if (!request && !response)
      Warn(s, "<session> without <request> or <response> gives no structure");
    // Compares nodes rather than names, so a second <request> in the same session is reported too,
    // as it is not the node that FindChild returned.
    for (const CXmlNode* c = s->firstChild; c; c = c->nextSibling)
      if (c != request && c != response)
        Warn(c, c->type == vz::XML_NODE_TEXT ? std::string("text in <session> is passed over")
                                             : Format("<%s> in <session> is passed over", c->name));
  }

  // The number written wrong, and a field listed twice (the message then carries it twice).
  // listedIn_ holds, by field number, the structure that listed it last (counted from 1) and
  // where that structure listed it first: one table for all structures, never cleared.
  void Structure(const CXmlNode* e) {
    Number(e, "id", Format("<%s>: ", e->name), 16);
    ++structuresSeen_;
    for (const CXmlNode* c = e->firstChild; c; c = c->nextSibling) {
      const FieldSeen* f = Named(c->name);
      if (!f || f->number == 0) continue;
      Listing& earlier = listedIn_[f->number];
      if (earlier.structure == structuresSeen_)
        Warn(c,
             Format("%s lists the field '%s' (%u) twice, first on line %zu", at_.Element(e).c_str(),
                    f->name.c_str(), f->number, at_.Line(earlier.first)));
      else
        earlier = {structuresSeen_, c};
    }
  }

  // The first field of that name, as a session finds it.
  const FieldSeen* Named(const char* name) const {
    if (!name) return nullptr;
    const auto at = firstNamed_.find(NameKey(name));
    return at == firstNamed_.end() ? nullptr : &fields_[at->second];
  }

  struct Listing {
    size_t structure;
    const CXmlNode* first;
  };

  const Places& at_;
  const CXmlDocument& doc_;
  std::set<std::string> typeNames_, alignNames_;
  std::vector<FieldSeen> fields_;
  std::map<std::string, size_t> firstNamed_;  // name key -> index in fields_
  std::vector<size_t> firstNumbered_ = std::vector<size_t>(65536, kNone);  // by number
  size_t structuresSeen_ = 0;
  std::vector<Listing> listedIn_ = std::vector<Listing>(65536, Listing{0, nullptr});
};

// ---- images ----

// What the image holds that the import takes without a word. Numbers are 16-bit, so each check
// is one table of 65,536 places instead of a comparison of every pair.
std::vector<std::string> ImageWarnings(const DictImage& image, size_t size) {
  std::vector<std::string> out;
  if (image.used < size)
    out.push_back(Format("%llu bytes follow the image's end at offset %llu and are not read",
                         static_cast<unsigned long long>(size - image.used),
                         static_cast<unsigned long long>(image.used)));
  // Marks "not seen yet" in both tables below; no index of a field or structure can reach this
  // value.
  const size_t kNone = SIZE_MAX;
  std::vector<size_t> record(65536, kNone);
  for (size_t i = 0; i < image.fields.size(); ++i) {
    // A reference, so the assignment in the else branch writes the table. The first record keeps
    // its place, and a third one is reported against the first.
    size_t& first = record[image.fields[i].wFieldID];
    if (first != kNone)
      out.push_back(Format("field %u has two records (%zu and %zu): lookups find the first",
                           image.fields[i].wFieldID, first, i));
    else
      first = i;
  }
  std::vector<bool> structSeen(65536, false);
  // Holding the structure's index makes clearing the table between structures needless. If
  // structure 0 lists field 7 and structure 1 lists 7 twice, the entry goes from 0 to 1 at the
  // first 7 of structure 1, and only the second finds its own index. The index is used rather than
  // the id, so two structures with one id are not mixed up.
  std::vector<size_t> listedIn(65536, kNone);  // the structure that listed the field last
  for (size_t i = 0; i < image.structs.size(); ++i) {
    const ImageStruct& s = image.structs[i];
    if (structSeen[s.id])
      out.push_back(Format("structure %u is given twice: lookups find the first", s.id));
    structSeen[s.id] = true;
    for (const uint16_t f : s.fields) {
      if (listedIn[f] == i) out.push_back(Format("structure %u lists field %u twice", s.id, f));
      listedIn[f] = i;
      if (record[f] == kNone)
        out.push_back(Format("structure %u lists field %u, which has no record", s.id, f));
    }
  }
  if (image.fields.empty()) out.push_back("the image holds no field record");
  if (image.structs.empty()) out.push_back("the image holds no structure");
  return out;
}

// What an accepted image was found to hold.
std::string ImageSummary(const DictImage& image) {
  std::string out = Format("%zu fields, %zu structures", image.fields.size(), image.structs.size());
  // The tests run from the shortest image to the fullest: no trailer at all, a trailer without a
  // mapping, then a complete one. Each return lets the next case rely on the parts before it being
  // there.
  if (image.trailerBytes == 0) return "a base image (no version, build number or mapping): " + out;
  if (!image.hasMapping)
    return Format(
               "an image cut inside its trailer after %u of 8 bytes (version %s, build %u, "
               "no mapping): ",
               image.trailerBytes, VersionText(image.version).c_str(), image.buildNo) +
           out;
  out = Format("an image: version %s, build %u, ", VersionText(image.version).c_str(),
               image.buildNo) +
        out;
  // A mapping that is present but has no entries in either part is told as no mapping.
  if (image.mappedStructs.empty() && image.mappedFields.empty()) return out + ", no mapping";
  return out + Format(", a mapping of %zu structures and %zu field records",
                      image.mappedStructs.size(), image.mappedFields.size());
}

// ---- the two kinds of input ----

// Warnings quote names and numbers as the file wrote them; they are for a person, so they are
// shown Printable, in a pipe too.
std::string WarningLines(const std::string& path, const std::vector<std::string>& warnings) {
  std::string out;
  for (const std::string& w : warnings) out += Printable(path + ": warning: " + w) + "\n";
  return out;
}

// The verdict as JSON: accepted or not, the summary, the library's refusal (its line, 0 when it
// has none, and its reason), and every warning with its line (0 for one of an image).
std::string VerdictJson(const std::string& path, bool accepted, const std::string& summary,
                        const std::vector<std::string>& warnings, const Refusal* refusal) {
  std::string out = Format("{\n  \"file\": %s,\n  \"accepted\": %s,\n", JsonString(path).c_str(),
                           accepted ? "true" : "false");
  out += "  \"summary\": " + (accepted ? JsonString(summary) : std::string("null")) + ",\n";
  if (!accepted && refusal)
    out += Format("  \"refusal\": {\"line\": %zu, \"reason\": %s},\n", refusal->line,
                  JsonString(refusal->why.empty() ? std::string("no reason found: perhaps memory")
                                                  : refusal->why)
                      .c_str());
  else
    out += "  \"refusal\": null,\n";
  out += "  \"warnings\": [";
  for (size_t i = 0; i < warnings.size(); ++i) {
    const std::string& w = warnings[i];
    size_t line = 0, at = 0;
    if (w.rfind("line ", 0) == 0) {
      at = 5;
      while (at < w.size() && w[at] >= '0' && w[at] <= '9')
        line = line * 10 + size_t(w[at++] - '0');
      if (at + 1 < w.size() && w[at] == ':' && w[at + 1] == ' ')
        at += 2;
      else
        line = 0, at = 0;
    }
    out += Format("%s\n    {\"line\": %zu, \"text\": %s}", i ? "," : "", line,
                  JsonString(w.substr(at)).c_str());
  }
  out += warnings.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

int Verdict(const std::string& path, bool accepted, const std::string& summary,
            const std::vector<std::string>& warnings, const Refusal* refusal, TextMode mode,
            const DictCheckOptions& options) {
  std::string out = options.json ? VerdictJson(path, accepted, summary, warnings, refusal)
                                 : WarningLines(path, warnings);
  if (accepted && !options.json) {
    out += path + ": accepted: " + summary + "\n";
    if (refusal)
      out += Printable(Format("%s: note: the tool's reading expected a refusal at line %zu (%s)",
                              path.c_str(), refusal->line, refusal->why.c_str())) +
             "\n";
  }
  EmitText(out, mode, options.json);
  if (accepted && options.strict && !warnings.empty())
    throw ToolError(Format("%s: %zu warning%s, which --strict takes for no", path.c_str(),
                           warnings.size(), warnings.size() == 1 ? "" : "s"),
                    kExitNo);
  if (accepted) return kExitDone;
  // The library's refusal is check's answer, not trouble.
  throw ToolError(TakeReport(vz::RefusalReport(
                      path.c_str(), refusal ? refusal->line : 0,
                      refusal && !refusal->why.empty() ? refusal->why.c_str() : nullptr,
                      "the tool's reading finds no reason: perhaps memory")),
                  kExitNo);
}

// A dictionary file read as the library reads it: the reason of a refusal (the library's own,
// dict/DictFileRefusal.h) and the warnings, what the import passes over.
struct FileReading {
  bool refused = false;
  Refusal refusal{0, ""};
  std::vector<std::string> warnings;
};

FileReading ReadFile(const std::string& text) {
  FileReading out;
  CQdDict2 steps;
  vz::DictFileReading reading;
  vz::ReadDictFileText(text.data(), text.size(), steps, &reading);
  out.refused = reading.verdict != vz::DictFileVerdict::kTaken;
  if (out.refused) out.refusal = {reading.line, reading.why ? reading.why : ""};
  CXmlDocument doc;
  if (text.size() > INT32_MAX || !doc.LoadBuffer(text.data(), static_cast<int32_t>(text.size())))
    return out;
  const Lines lines(text);
  const Places at(doc, lines);
  Warnings w(at);
  w.Run();
  out.warnings = w.lines;
  return out;
}

int CheckFile(const std::string& path, const std::string& text, TextMode mode,
              const DictCheckOptions& options) {
  // The library imports a dictionary file from a path only, so its verdict needs one.
  if (path == "-")
    throw ToolError(
        "a dictionary file cannot be checked from standard input: the library imports dictionary "
        "files from a path");
  CQdDict2 verdict;
  const bool accepted = verdict.ImportFromXML(path.c_str()) == 1;
  const FileReading reading = ReadFile(text);
  return Verdict(
      path, accepted,
      Format("version %s, build %u, %u structures", VersionText(verdict.GetVersion()).c_str(),
             verdict.GetBuildNo(), verdict.GetStructNum()),
      reading.warnings, reading.refused ? &reading.refusal : nullptr, mode, options);
}

int CheckImage(const std::string& path, const std::string& bytes, TextMode mode,
               const DictCheckOptions& options) {
  CQdDict2 verdict;
  uint32_t used = 0;
  const bool accepted =
      !bytes.empty() && uint64_t(bytes.size()) >> 32 == 0 &&
      verdict.ImportCommonAndGetUsed(bytes.data(), static_cast<uint32_t>(bytes.size()), used) == 1;
  Refusal refusal{0, ""};
  DictImage image;
  bool explained = true;
  if (bytes.empty()) {
    refusal.why = "the file is empty";
  } else {
    try {
      image = ParseImage(bytes);
      explained = false;
    } catch (const ToolError& e) {
      refusal.why = e.what();
    }
  }
  const std::vector<std::string> warnings =
      explained ? std::vector<std::string>() : ImageWarnings(image, bytes.size());
  return Verdict(path, accepted, ImageSummary(image), warnings, explained ? &refusal : nullptr,
                 mode, options);
}

}  // namespace

int DictCheck(const std::string& path, TextMode mode, const DictCheckOptions& options) {
  const std::string bytes = ReadInput(path, true);
  return LooksLikeXml(bytes) ? CheckFile(path, bytes, mode, options)
                             : CheckImage(path, bytes, mode, options);
}

}  // namespace qdtool
