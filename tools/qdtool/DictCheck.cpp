// dict check: whether the library imports a dictionary file and, when it does not, why.
//
// The verdict is the library's (CQdDict2::ImportFromXML). The reason is the tool's own: a
// line-tracking reading of the file that follows the XML subset the library reads and the steps
// of its import, so that a refusal names the element and its line. The same reading lists as
// warnings what the import passes over without a word.
#include <cstring>
#include <string>
#include <vector>

#include "Tool.h"

namespace qdtool {

namespace {

enum NodeType { kDecl = 0, kEmpty = 1, kElement = 2, kText = 3 };

struct Attr {
  std::string name, value;
};

struct Node {
  NodeType type = kDecl;
  std::string name;  // the text of a text node
  std::vector<Attr> attrs;
  size_t line = 0;
  int parent = -1;
  std::vector<int> children;
};

bool SameName(const std::string& a, const char* b) {
  if (a.size() != strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A number as the import reads it: blanks skipped, an optional sign, decimal digits up to the
// first other byte (none: 0), cut to 16 bits.
uint16_t Low16(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    value = value * 10 + static_cast<uint32_t>(*text - '0');
  return static_cast<uint16_t>(negative ? 0u - value : value);
}

struct Refusal {
  size_t line;
  std::string why;
};

class Reader {
 public:
  explicit Reader(const std::string& text)
      : t_(text.substr(0, strnlen(text.c_str(), text.size()))) {}

  // Parses the whole text; throws a Refusal at the first point where the library's reader fails.
  void Parse() {
    int open = -1, last = -1;
    std::vector<int> top;
    while (p_ < t_.size()) {
      SkipBlanks();
      if (p_ >= t_.size()) break;
      if (t_[p_] != '<') {
        const size_t start = p_;
        const size_t lt = t_.find('<', p_);
        if (open < 0) {
          if (start == 0 && t_.compare(0, 3, "\xEF\xBB\xBF") == 0)
            Fail(start,
                 "the file begins with a byte-order mark, which the library's reader refuses");
          Fail(start, "text outside the root element");
        }
        if (lt == std::string::npos) Fail(start, "text runs to the end of the file");
        size_t end = lt;
        while (end > start && IsBlank(t_[end - 1])) --end;
        Node n;
        n.type = kText;
        n.name = t_.substr(start, end - start);
        Link(n, start, open, last);
        p_ = lt;
        continue;
      }
      const size_t tagStart = p_;
      if (p_ + 1 < t_.size() && t_[p_ + 1] == '/') {
        p_ += 2;
        SkipBlanks();
        if (p_ >= t_.size() || t_[p_] == '>') Fail(tagStart, "an end tag without a name");
        const size_t gt = t_.find('>', p_);
        if (gt == std::string::npos) Fail(tagStart, "an end tag that is never closed");
        size_t end = gt;
        while (end > p_ && IsBlank(t_[end - 1])) --end;
        const std::string name = t_.substr(p_, end - p_);
        if (open < 0) Fail(tagStart, "the end tag </" + name + "> closes no element");
        if (!SameName(nodes_[open].name, name.c_str()))
          Fail(tagStart, Format("the end tag </%s> closes <%s> of line %zu", name.c_str(),
                                nodes_[open].name.c_str(), nodes_[open].line));
        open = nodes_[open].parent;
        last = open < 0 ? -1 : (nodes_[open].children.empty() ? -1 : nodes_[open].children.back());
        p_ = gt + 1;
        continue;
      }
      if (t_.compare(p_, 4, "<!--") == 0)
        Fail(tagStart, "a comment, which the library's reader refuses");
      const bool decl = p_ + 1 < t_.size() && t_[p_ + 1] == '?';
      p_ += decl ? 2 : 1;
      Node n;
      n.name = Name(tagStart, "an element");
      while (true) {
        SkipBlanks();
        if (p_ >= t_.size() || IsDelimiter(t_[p_])) break;
        Attr a;
        a.name = Name(p_, "an attribute");
        SkipBlanks();
        if (p_ >= t_.size() || t_[p_] != '=')
          Fail(tagStart,
               Format("<%s>: the attribute %s has no \"=\"", n.name.c_str(), a.name.c_str()));
        ++p_;
        SkipBlanks();
        if (p_ >= t_.size() || (t_[p_] != '"' && t_[p_] != '\''))
          Fail(tagStart,
               Format("<%s>: the value of %s is not quoted", n.name.c_str(), a.name.c_str()));
        const size_t close = t_.find(t_[p_], p_ + 1);
        if (close == std::string::npos)
          Fail(tagStart,
               Format("<%s>: the value of %s is never closed", n.name.c_str(), a.name.c_str()));
        a.value = t_.substr(p_ + 1, close - p_ - 1);
        n.attrs.push_back(a);
        p_ = close + 1;
      }
      SkipBlanks();
      if (t_.compare(p_, 2, "?>") == 0) {
        if (!decl) Fail(tagStart, "<" + n.name + "> ends with \"?>\"");
        n.type = kDecl;
        p_ += 2;
      } else if (t_.compare(p_, 2, "/>") == 0) {
        if (decl) Fail(tagStart, "<?" + n.name + "> ends with \"/>\"");
        n.type = kEmpty;
        p_ += 2;
      } else if (p_ < t_.size() && t_[p_] == '>') {
        if (decl) Fail(tagStart, "<?" + n.name + "> ends with \">\"");
        n.type = kElement;
        ++p_;
      } else {
        Fail(tagStart, "<" + n.name + "> does not end with \">\" or \"/>\"");
      }
      const int index = Link(n, tagStart, open, last);
      if (nodes_[index].type == kElement) {
        open = index;
        last = -1;
      }
    }
    if (open >= 0)
      Fail(t_.size(), Format("<%s> of line %zu is never closed", nodes_[open].name.c_str(),
                             nodes_[open].line));
  }

  const std::vector<Node>& nodes() const { return nodes_; }
  const std::vector<int>& top() const { return top_; }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  static bool IsDelimiter(char c) {
    return IsBlank(c) || (c != 0 && strchr("<>/?=\"", c) != nullptr);
  }

  // Lines are counted once, up to the furthest offset asked for: nodes are linked in file order,
  // so a count from the start for each would make a large file quadratic.
  size_t LineAt(size_t offset) const {
    if (offset > t_.size()) offset = t_.size();
    if (offset < countedTo_) {
      lineCount_ = 1;
      countedTo_ = 0;
    }
    for (; countedTo_ < offset; ++countedTo_) lineCount_ += t_[countedTo_] == '\n';
    return lineCount_;
  }

  [[noreturn]] void Fail(size_t offset, const std::string& why) const {
    throw Refusal{LineAt(offset), why};
  }

  void SkipBlanks() {
    while (p_ < t_.size() && IsBlank(t_[p_])) ++p_;
  }

  std::string Name(size_t tagStart, const char* what) {
    SkipBlanks();
    const size_t start = p_;
    while (p_ < t_.size() && !IsDelimiter(t_[p_])) ++p_;
    if (p_ == start) Fail(tagStart, Format("%s without a name", what));
    if (p_ >= t_.size() || t_[p_] == '\r' || t_[p_] == '\n')
      Fail(tagStart, Format("the name %s is followed by a line break (write a space first)",
                            t_.substr(start, p_ - start).c_str()));
    return t_.substr(start, p_ - start);
  }

  int Link(Node n, size_t offset, int open, int& last) {
    n.line = LineAt(offset);
    n.parent = open;
    nodes_.push_back(n);
    const int index = static_cast<int>(nodes_.size() - 1);
    if (open >= 0)
      nodes_[open].children.push_back(index);
    else if (last < 0 && top_.empty())
      top_.push_back(index);
    else if (open < 0 && last >= 0)
      top_.push_back(index);
    last = index;
    return index;
  }

  std::string t_;
  size_t p_ = 0;
  mutable size_t countedTo_ = 0, lineCount_ = 1;
  std::vector<Node> nodes_;
  std::vector<int> top_;
};

class Check {
 public:
  Check(const Reader& r) : n_(r.nodes()), top_(r.top()) {}

  void Run() {
    const int root = Child(-1, "root");
    if (root < 0) {
      Warn(0, "no <root> element: the import reads nothing and gives an empty dictionary");
      return;
    }
    ReadList(root, "types", "type", 256, &typeNames_);
    ReadList(root, "aligns", "align", 256, &alignNames_);
    Fields(root);
    Sessions(root);
  }

  std::vector<std::string> warnings;

  // The names of the file, from the walks the import takes (their warnings dropped).
  DictFileNames Names() {
    DictFileNames names;
    const int root = Child(-1, "root");
    if (root < 0) return names;
    auto name = [this](int node) {
      const char* n = Attrib(node, "name");
      return std::string(n ? n : "");
    };
    auto number = [this](int node) {
      const char* id = Attrib(node, "id");
      return id ? Low16(id) : uint16_t{0};
    };
    for (int i : Walk(root, "types", "type", kEmpty))
      names.types.emplace(static_cast<uint8_t>(number(i)), name(i));
    for (int i : Walk(root, "aligns", "align", kEmpty))
      names.aligns.emplace(static_cast<uint8_t>(number(i)), name(i));
    for (int i : Walk(root, "fields", "field", kEmpty)) names.fields.emplace(number(i), name(i));
    warnings.clear();
    return names;
  }

 private:
  int Child(int parent, const char* name) const {
    const std::vector<int>& list = parent < 0 ? top_ : n_[parent].children;
    for (int i : list)
      if (n_[i].type != kText && SameName(n_[i].name, name)) return i;
    return -1;
  }

  const char* Attrib(int node, const char* name) const {
    for (const Attr& a : n_[node].attrs)
      if (SameName(a.name, name)) return a.value.c_str();
    return nullptr;
  }

  void Warn(size_t line, const std::string& text) {
    warnings.push_back(line ? Format("line %zu: %s", line, text.c_str()) : text);
  }

  // The siblings from the first <item> of <list> on, as the import visits them.
  std::vector<int> Walk(int root, const char* list, const char* item, NodeType want) {
    std::vector<int> taken;
    const int l = Child(root, list);
    if (l < 0) return taken;
    const int first = Child(l, item);
    if (first < 0) {
      if (!n_[l].children.empty())
        Warn(n_[l].line, Format("<%s> holds no <%s>: the import reads none", list, item));
      return taken;
    }
    const std::vector<int>& kids = n_[l].children;
    size_t k = 0;
    while (kids[k] != first) ++k;
    for (size_t j = 0; j < k; ++j)
      if (n_[kids[j]].type != kText)
        Warn(n_[kids[j]].line,
             Format("<%s> before the first <%s> is passed over", n_[kids[j]].name.c_str(), item));
    for (; k < kids.size(); ++k) {
      const Node& node = n_[kids[k]];
      if (node.type == want && SameName(node.name, item)) {
        taken.push_back(kids[k]);
      } else if (node.type == kText) {
        Warn(node.line, Format("text in <%s> is passed over", list));
      } else if (SameName(node.name, item)) {
        Warn(node.line, Format("<%s> written %s is passed over (write it %s)", item,
                               node.type == kElement ? "with an end tag" : "as an empty element",
                               want == kEmpty ? "as <.../>" : "with an end tag"));
      } else {
        Warn(node.line, Format("<%s> in <%s> is passed over", node.name.c_str(), list));
      }
    }
    return taken;
  }

  void ReadList(int root, const char* list, const char* item, size_t limit,
                std::vector<std::string>* names) {
    const std::vector<int> taken = Walk(root, list, item, kEmpty);
    if (taken.size() > limit)
      throw Refusal{n_[taken[limit]].line,
                    Format("the %zu. <%s> passes the limit of %zu", limit + 1, item, limit)};
    for (int i : taken) {
      const char* name = Attrib(i, "name");
      names->push_back(name ? name : "");
    }
  }

  bool Listed(const std::vector<std::string>& names, const char* name) const {
    for (const std::string& n : names)
      if (SameName(n, name)) return true;
    return false;
  }

  void Fields(int root) {
    const std::vector<int> taken = Walk(root, "fields", "field", kEmpty);
    if (taken.size() > 8192)
      throw Refusal{n_[taken[8192]].line, "the 8193. <field> passes the limit of 8192"};
    for (int i : taken) {
      const char* id = Attrib(i, "id");
      const char* name = Attrib(i, "name");
      const char* desc = Attrib(i, "desc");
      const char* type = Attrib(i, "type");
      const char* align = Attrib(i, "align");
      const uint16_t number = id ? Low16(id) : 0;
      const std::string shown = name ? name : "";
      if (number == 0)
        Warn(n_[i].line, Format("field '%s' has %s: its number is 0 and no session can name it",
                                shown.c_str(), id ? "the id 0" : "no id"));
      if (desc && strlen(desc) > 20)
        Warn(n_[i].line, Format("field '%s': desc is cut to its first 20 bytes", shown.c_str()));
      if (type && *type && !Listed(typeNames_, type))
        Warn(n_[i].line,
             Format("field '%s': type '%s' is not listed (code 0)", shown.c_str(), type));
      if (align && *align && !Listed(alignNames_, align))
        Warn(n_[i].line,
             Format("field '%s': align '%s' is not listed (code 0)", shown.c_str(), align));
      for (size_t k = 0; k < fieldNames_.size(); ++k)
        if (SameName(fieldNames_[k], shown.c_str())) {
          Warn(n_[i].line, Format("field name '%s' is also on line %zu: sessions find the first",
                                  shown.c_str(), fieldLines_[k]));
          break;
        }
      fieldNames_.push_back(shown);
      fieldNumbers_.push_back(number);
      fieldLines_.push_back(n_[i].line);
    }
  }

  void Sessions(int root) {
    const std::vector<int> sessions = Walk(root, "sessions", "session", kElement);
    struct Item {
      int node;
      uint16_t id;
    };
    std::vector<Item> items;
    for (int s : sessions) {
      const int request = Child(s, "request"), response = Child(s, "response");
      if (request < 0 && response < 0)
        Warn(n_[s].line, "<session> without <request> or <response> gives no structure");
      for (int e : {request, response})
        if (e >= 0) items.push_back({e, 0});
      for (int c : n_[s].children)
        if (c != request && c != response)
          Warn(n_[c].line, n_[c].type == kText
                               ? "text in <session> is passed over"
                               : Format("<%s> in <session> is passed over", n_[c].name.c_str()));
    }
    if (items.size() > 8192)
      throw Refusal{n_[items[8192].node].line, "the 8193. structure passes the limit of 8192"};
    for (Item& it : items) {
      const char* id = Attrib(it.node, "id");
      it.id = id ? Low16(id) : 0;
      if (it.id == 0)
        throw Refusal{n_[it.node].line, Format("<%s> has %s", n_[it.node].name.c_str(),
                                               id ? "the id 0 (or no number)" : "no id")};
    }
    for (size_t k = 0; k < items.size(); ++k) {
      const Node& e = n_[items[k].node];
      const std::string what = Format("<%s id=\"%u\">", e.name.c_str(), items[k].id);
      if (e.children.size() > 1024)
        throw Refusal{e.line, Format("%s lists %zu fields, the limit is 1024", what.c_str(),
                                     e.children.size())};
      for (int c : e.children) {
        const Node& child = n_[c];
        size_t f = 0;
        while (f < fieldNames_.size() && !SameName(fieldNames_[f], child.name.c_str())) ++f;
        if (f == fieldNames_.size())
          throw Refusal{child.line, Format("%s names the field '%s', which no <field> defines",
                                           what.c_str(), child.name.c_str())};
        if (fieldNumbers_[f] == 0)
          throw Refusal{child.line, Format("%s names the field '%s' of line %zu, whose number is 0",
                                           what.c_str(), child.name.c_str(), fieldLines_[f])};
      }
      if (e.children.empty()) throw Refusal{e.line, what + " lists no field"};
      if (items[k].id <= 2)
        throw Refusal{e.line, what + ": structure numbers 0 to 2 take no field list"};
      for (size_t j = 0; j < k; ++j)
        if (items[j].id == items[k].id)
          throw Refusal{e.line, Format("%s: structure %u is already defined on line %zu",
                                       what.c_str(), items[k].id, n_[items[j].node].line)};
    }
  }

  const std::vector<Node>& n_;
  const std::vector<int>& top_;
  std::vector<std::string> typeNames_, alignNames_, fieldNames_;
  std::vector<uint16_t> fieldNumbers_;
  std::vector<size_t> fieldLines_;
};

}  // namespace

bool ExplainDictFileRefusal(const std::string& text, size_t* line, std::string* why) {
  try {
    Reader reader(text);
    reader.Parse();
    Check check(reader);
    check.Run();
  } catch (const Refusal& r) {
    *line = r.line;
    *why = r.why;
    return true;
  }
  return false;
}

DictFileNames ReadDictFileNames(const std::string& text) {
  try {
    Reader reader(text);
    reader.Parse();
    Check check(reader);
    return check.Names();
  } catch (const Refusal&) {
    return DictFileNames();
  }
}

int DictCheck(const std::string& path, TextMode mode) {
  const std::string text = ReadInput(path, true);
  CQdDict2 dict;
  const bool accepted = dict.ImportFromXML(path.c_str()) == 1;

  std::vector<std::string> warnings;
  bool explained = false;
  Refusal refusal{0, ""};
  try {
    Reader reader(text);
    reader.Parse();
    Check check(reader);
    try {
      check.Run();
    } catch (const Refusal& r) {
      refusal = r;
      explained = true;
    }
    warnings = check.warnings;
  } catch (const Refusal& r) {
    refusal = r;
    explained = true;
  }

  std::string out;
  for (const std::string& w : warnings) out += path + ": warning: " + w + "\n";
  if (accepted) {
    out += Format("%s: accepted: version %s, build %u, %u structures\n", path.c_str(),
                  VersionText(dict.GetVersion()).c_str(), dict.GetBuildNo(), dict.GetStructNum());
    if (explained)
      out += Format("%s: note: the tool's reading expected a refusal at line %zu (%s)\n",
                    path.c_str(), refusal.line, refusal.why.c_str());
  }
  EmitText(out, mode);
  if (accepted) return 0;
  if (explained)
    throw ToolError(Format("%s:%zu: refused: %s", path.c_str(), refusal.line, refusal.why.c_str()));
  throw ToolError(
      Format("%s: refused by the library (the tool's reading finds no reason: perhaps "
             "memory)",
             path.c_str()));
}

}  // namespace qdtool
