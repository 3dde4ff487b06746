// The ADM parameter table: the XML file in which the fly calibration keeps
// its settings, its collected points and its fitted curve.
//
// The whole file is held in memory as one XML document. Values are found by
// backslash paths such as "\AdmParameterTable\AdmFlyCompensation": the
// first component stands for the root element, whatever its name, and each
// further one names the first child element of that name (byte-wise,
// case-sensitive). A value is the text of its element; the table
// never creates an element, only the text node of an element that has none.
//
// Whitespace inside element text is condensed when the file is read (runs of
// spaces, tabs and line breaks become one space, both ends trimmed), so a
// list may span several lines of the file.
//
// No operation throws: a missing element, a missing text or an exhausted
// memory makes the operation report failure through its result.
#ifndef TRACKERCOMP_ADMFLY_ADM_PARAMETER_TABLE_H
#define TRACKERCOMP_ADMFLY_ADM_PARAMETER_TABLE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "trackercomp/load_finding.h"

class TiXmlDocument;
class TiXmlElement;

class CAdmParameterTable {
 public:
  CAdmParameterTable();
  ~CAdmParameterTable();
  CAdmParameterTable(const CAdmParameterTable&) = delete;
  CAdmParameterTable& operator=(const CAdmParameterTable&) = delete;

  // Loads the regular file at `path` into a fresh document. On success the
  // document replaces the previous one and the path is remembered for
  // Save(nullptr); on any failure (null path, no such file, a directory or
  // other non-regular file, unreadable or malformed XML, memory) the result
  // is 0 and the previous document and remembered path are kept.
  // With `findings`, a load that fails appends one "error" finding that
  // names the line and the reason (TinyXML's, or the limits below).
  int Load(const char* path, std::vector<ZORVIN::LoadFinding>* findings = nullptr);
  // The same from the file's bytes, held elsewhere; `name` is remembered
  // as the path and names the file in findings.
  int LoadBytes(const std::string& bytes, const std::string& name,
                std::vector<ZORVIN::LoadFinding>* findings = nullptr);

  // Writes the document to `path`, or to the remembered path when `path` is
  // null, by an atomic replacement: the file is either the old one or the
  // complete new one, never a mix. The text is TinyXML's own printing (four
  // spaces of indent) with CR LF line ends, preceded by a UTF-8 byte-order
  // mark when the loaded file began with one. 1 when the file was written,
  // 0 when it was not (no path, write failure); the file is then untouched.
  int Save(const char* path);

  // Stores the leading decimal integer of the attribute text in *value (0
  // when the attribute is missing or its text is not a number; values
  // beyond the int range are clamped). 1 on success; 0 with *value
  // unchanged when the element cannot be resolved or `value` is null.
  int GetIntAttribute(const char* path, const char* name, int* value) const;

  // Sets the attribute to the decimal text of `value`, adding it when
  // missing. 1 on success.
  int SetIntAttribute(const char* path, const char* name, int value);

  // The text of the element's first text child, or null when the element
  // cannot be resolved, has no child nodes or has no text child. The text
  // lives in the document: valid until that node changes or the document is
  // reloaded or destroyed.
  const char* GetText(const char* path) const;

  // Stores `text` as the element's text: a new (non-CDATA) text node when
  // the element has no child nodes, otherwise the first text child's text.
  // Returns the stored text, or null when the element cannot be resolved or
  // its children include no text node (an element holding only a comment
  // is left as it is).
  const char* SetText(const char* path, const char* text);

  // 1 when the path resolves to an element.
  int HasElement(const char* path) const;

  // The file line the element begins on; 0 when the path does not resolve.
  int LineOf(const char* path) const;

  const std::string& rememberedPath() const { return rememberedPath_; }

 private:
  TiXmlElement* resolve(const char* path) const;

  std::unique_ptr<TiXmlDocument> document_;
  std::string rememberedPath_;
  bool byteOrderMark_ = false;  // the loaded file began with a UTF-8 BOM
};

// Parses XML bytes into `document` the way the table reads its file: the
// text ends at the first NUL byte, CR LF and lone CR become LF, and the
// encoding is found from a byte-order mark or the declaration. Every reader
// of XML goes through here: TinyXML steps over a multi-byte character by its
// lead byte's length, so a character cut off by the end of the text would
// make it read on past the end of a buffer that has only one terminator;
// the text handed to it carries enough trailing NUL bytes to stop it.
// True when the text parsed; otherwise the document holds TinyXML's error.
// Throws std::bad_alloc only when memory runs out.
//
// Before TinyXML sees the text, a text larger than kMaxXmlTableBytes or
// with elements nested deeper than kMaxXmlTableDepth is refused: TinyXML's
// parser recurses once per level, and a file nested a few hundred thousand
// deep would overflow the stack. The table itself nests five deep. A
// refused text leaves the document untouched; `refusal` (when given)
// receives the line and the reason of any failure.
constexpr int kMaxXmlTableDepth = 32;
constexpr std::size_t kMaxXmlTableBytes = 16u << 20;

struct XmlRefusal {
  int line = 0;
  std::string message;
};

bool ParseXmlText(TiXmlDocument& document, const std::string& bytes,
                  XmlRefusal* refusal = nullptr);

// True when the text is one number as ParseList reads it (nothing after the
// number, a leading '+' allowed).
bool IsNumberToken(const std::string& token);

// Splits `text` at commas and spaces (a run of them is one separator; no
// empty tokens) and converts each token as strtod does in the "C" locale,
// whatever the process's locale, ignoring whatever follows the number (text
// without a leading number reads as 0). `values` receives every value,
// however many. Returns the count; a null text gives
// an empty list. Throws std::bad_alloc only when memory runs out.
std::size_t ParseList(const char* text, std::vector<double>& values);

#endif
