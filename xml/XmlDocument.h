// A small non-validating XML reader for the dictionary file and the field-mapper file. Internal:
// nothing here is exported.
//
// The document reads its input into a private copy and builds a tree in one forward pass,
// ending names, attribute values and texts in place with zero bytes; every string it hands out
// points into that copy and stays valid until the document is cleared, loaded again or
// destroyed. Node and attribute records are also chained in creation order, so that release is
// two flat loops: nesting depth is limited by memory only, never by the stack.
//
// The accepted subset: elements (start/end tags and "/>"), attributes quoted with '"' or '\'',
// character data, and "<?name ...?>" tags. Bytes of 0x80 and above pass through untouched (GBK
// text arrives as written). No entity or character reference is decoded; comments, CDATA and
// document types are not understood (a "<!" starts an element named "!..." and usually fails).
// Element and attribute names are compared ignoring the case of ASCII letters only (NameEquals
// of xml/XmlName.h, the one rule for the names of both files).
#pragma once

#include <cstdint>

#include "xml/XmlName.h"

namespace vz {

// Node types; the dictionary and mapper loaders test these values directly.
enum {
  XML_NODE_DECL = 0,     // "<?name ...?>": attributes, never children
  XML_NODE_EMPTY = 1,    // "<name .../>": never children
  XML_NODE_ELEMENT = 2,  // "<name ...>" ... "</name>": its content as children
  XML_NODE_TEXT = 3,     // character data, trimmed of blanks, never empty
};

struct CXmlAttrib {
  CXmlAttrib* next;         // next attribute of the same node, in the order written
  char* name;               // never empty
  char* value;              // the bytes between the quotes, as written; may be empty
  CXmlAttrib* nextCreated;  // creation-order list, for release
};

struct CXmlNode {
  CXmlNode* parent;         // null at the top level
  CXmlNode* nextSibling;    // next node with the same parent, in document order
  CXmlNode* firstChild;     // only XML_NODE_ELEMENT nodes have children
  char* name;               // element or declaration name; for a text node, the text
  int32_t nameLength;       // bytes of name
  CXmlAttrib* firstAttrib;  // always null for a text node
  int32_t type;             // XML_NODE_*
  CXmlNode* nextCreated;    // creation-order list, for release
};

// Why a parse failed, for a caller that explains a refused file (qdtool's `dict check`); the
// loads themselves only say 0. Places are byte offsets into the text given, and names are given
// by offset and length, because the document is empty after a failure.
enum class XmlFault {
  kNone,
  kMemory,           // a record or the copy could not be allocated
  kTextAtTop,        // character data outside every element (a byte-order mark, for one)
  kTextCutOff,       // character data that no '<' ends
  kEndTagNoName,     // "</" followed by '>' or the end
  kEndTagCutOff,     // an end tag that no '>' ends
  kEndTagAtTop,      // an end tag with no element open; name: the end tag's name
  kEndTagMismatch,   // name: the end tag's name; open: the element it would close
  kNoName,           // a tag (attrib: an attribute) whose name is empty
  kNameAtLineEnd,    // a name ended by a line break, a zero byte or the end; name/attrib: it
  kAttribNoEquals,   // name: the element; attrib: the attribute
  kAttribNotQuoted,  // the same
  kAttribNotClosed,  // the same
  kBadTagEnd,        // name: the element; end: where "?>", "/>" or ">" was looked for
  kUnclosed,         // the text ends with an element open; open: that element
};

struct XmlParseFault {
  XmlFault kind = XmlFault::kNone;
  uint32_t at = 0;  // the '<' of the tag at fault, the first byte of a text, or the end
  uint32_t end = 0;
  uint32_t name = 0, nameLength = 0;
  uint32_t attrib = 0, attribLength = 0;
  uint32_t open = 0, openLength = 0;
};

// What reading a whole file came to.
enum class FileRead {
  kRead,
  kUnreadable,  // the file cannot be opened, measured or read (a null path too)
  kTooLarge,    // 2 GiB or more: the reader takes signed 32-bit lengths
  kMemory,      // no room for its bytes
};

// Reads the whole file at path into a new block (std::malloc; the caller frees it) of *length
// bytes and a zero byte after them; *bytes is null unless the result is kRead. The one way the
// library reads a file: CXmlDocument::LoadFile reads with it, and so does every caller that must
// keep the bytes to explain a refusal (dict/DictFileRefusal.h).
FileRead ReadWholeFile(const char* path, char** bytes, uint32_t* length);

class CXmlDocument {
 public:
  CXmlDocument();
  virtual ~CXmlDocument();

  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  // Reads the whole file and parses it. Returns 1 on success. Returns 0, leaving the document
  // empty, when the file cannot be opened, measured or read, is 2 GiB or larger, memory is
  // short, or the parse fails.
  int LoadFile(const char* path);

  // Replaces the document by a parse of length bytes of data (a zero byte ends the text early;
  // nothing after it is looked at). Returns 1 on success; a length of 0 loads an empty document.
  // Null data or a negative length returns 0 at once and leaves the document as it was; every
  // other failure (a malformed text, memory short) returns 0 and leaves the document empty.
  // data may point into this document's own buffer.
  int LoadBuffer(const char* data, int32_t length);
  // The same, and on a failed parse (or memory short) fault says why; fault may be null.
  int LoadBuffer(const char* data, int32_t length, vz::XmlParseFault* fault);

  // Releases all nodes, attributes and the buffer; the document is empty afterwards.
  void Clear();

  // The node that a slash path such as "root/fields/field" names: each segment is the first
  // non-text child of that name (ignoring ASCII case) of the node the previous segments named,
  // the first segment a node at the top level. Leading, trailing and doubled slashes and blanks
  // (space, tab) around segments are ignored. Null for a null, empty or all-slash path, or when
  // a segment finds nothing; an earlier choice is never reconsidered.
  CXmlNode* SelectNode(const char* path) const;

  // The text of node's first child when that child is a text node; else null.
  char* GetText(const CXmlNode* node) const;
  // GetText(SelectNode(path)).
  char* GetTextByPath(const char* path) const;

  // The first child of parent (of the top level when parent is null) that is not a text node
  // and whose name equals name ignoring ASCII case; null when none or name is null.
  CXmlNode* FindChild(const CXmlNode* parent, const char* name) const;
  // node's first child, or the first node of the top level when node is null.
  CXmlNode* GetFirstChild(const CXmlNode* node) const;
  // node's next sibling; null when node is null.
  CXmlNode* GetNextSibling(const CXmlNode* node) const;

  // The value of node's first attribute named name (ignoring ASCII case): "" for an attribute
  // written with an empty value, null when node is null or has no such attribute.
  char* GetAttrib(const CXmlNode* node, const char* name) const;
  // The record GetAttrib takes its value from.
  CXmlAttrib* FindAttrib(const CXmlNode* node, const char* name) const;
  CXmlAttrib* GetFirstAttrib(const CXmlNode* node) const;
  CXmlAttrib* GetNextAttrib(const CXmlAttrib* attrib) const;

  // The document's own copy of its text (null when empty): every name, value and text lies in
  // it, at the offset it was written at, so a caller finds where a node stands from its name.
  const char* GetBuffer() const { return m_pBuffer; }

 private:
  // Installs bytes (n input bytes followed by a zero byte, allocated with malloc; ownership
  // passes to the document) and parses them. On failure the document is left empty.
  int Adopt(char* bytes, uint32_t n, vz::XmlParseFault* fault);
  int Parse(vz::XmlParseFault* fault);

  char* m_pBuffer;  // length + 1 bytes: the input, then a zero byte
  uint32_t m_dwLength;
  CXmlNode* m_pFirstNode;     // first node created: head of the top level and of the node list
  CXmlAttrib* m_pAttribList;  // first attribute created: head of the attribute list
};

}  // namespace vz
