#include "admfly/adm_parameter_table.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <tinyxml.h>

#include "platform/platform.h"
#include "platform/text_lines.h"

namespace {

bool isDelimiter(char c) { return c == ',' || c == ' '; }

// The first text node among the element's children, or null.
TiXmlText* firstTextChild(TiXmlElement* element) {
  for (TiXmlNode* child = element->FirstChild(); child != nullptr; child = child->NextSibling()) {
    if (TiXmlText* text = child->ToText()) return text;
  }
  return nullptr;
}

// A UTF-8 lead byte makes TinyXML step up to four bytes at once.
constexpr std::size_t kParserOverrun = 8;

// Skips from `i` (just after "<!" or "<?") past the end of a comment,
// CDATA section, declaration or processing instruction; bytes.size() when
// it is not closed.
std::size_t skipMarkup(const std::string& bytes, std::size_t i) {
  const auto past = [&](const char* end) {
    const std::size_t at = bytes.find(end, i);
    return at == std::string::npos ? bytes.size() : at + std::strlen(end);
  };
  if (bytes.compare(i, 3, "!--") == 0) return past("-->");
  if (bytes.compare(i, 8, "![CDATA[") == 0) return past("]]>");
  if (bytes[i] == '?') return past("?>");
  return past(">");
}

// The deepest nesting of elements, stopping early past `limit`: where a
// start tag goes deeper than the limit, its line.
int lineTooDeep(const std::string& bytes, int limit) {
  int depth = 0;
  std::size_t i = 0;
  while ((i = bytes.find('<', i)) != std::string::npos) {
    const std::size_t tag = i;
    ++i;
    if (i >= bytes.size()) break;
    if (bytes[i] == '!' || bytes[i] == '?') {
      i = skipMarkup(bytes, i);
      continue;
    }
    const bool closing = bytes[i] == '/';
    // To the end of the tag, over quoted attribute values.
    char quote = 0;
    while (i < bytes.size() && (quote != 0 || bytes[i] != '>')) {
      if (quote != 0 && bytes[i] == quote) {
        quote = 0;
      } else if (quote == 0 && (bytes[i] == '"' || bytes[i] == '\'')) {
        quote = bytes[i];
      }
      ++i;
    }
    const bool empty = i > tag + 1 && i < bytes.size() && bytes[i - 1] == '/';
    if (closing) {
      if (depth > 0) --depth;
    } else if (!empty && ++depth > limit) {
      return tcplat::lineAt(bytes, tag);
    }
  }
  return 0;
}

}  // namespace

bool IsNumberToken(const std::string& token) {
  const char* begin = token.data();
  const char* end = begin + token.size();
  if (begin != end && *begin == '+') ++begin;
  if (begin == end) return false;
  double value = 0.0;
  const std::from_chars_result result = std::from_chars(begin, end, value);
  if (result.ec == std::errc() && result.ptr == end) return true;
  // Hexadecimal numbers, which strtod reads too.
  const char* stop = nullptr;
  tcplat::parseDouble(token.c_str(), &stop);
  return stop == token.c_str() + token.size() && !token.empty();
}

bool ParseXmlText(TiXmlDocument& document, const std::string& bytes, XmlRefusal* refusal) {
  if (bytes.size() > kMaxXmlTableBytes) {
    if (refusal != nullptr) {
      *refusal = {0, "the file has " + std::to_string(bytes.size()) +
                         " bytes, more than an ADM parameter table may have (" +
                         std::to_string(kMaxXmlTableBytes) + ")"};
    }
    return false;
  }
  if (const int line = lineTooDeep(bytes, kMaxXmlTableDepth)) {
    if (refusal != nullptr) {
      *refusal = {line, "elements are nested deeper than " + std::to_string(kMaxXmlTableDepth) +
                            " levels here; an ADM parameter table nests five"};
    }
    return false;
  }
  std::string text;
  text.reserve(bytes.size() + kParserOverrun);
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
    if (bytes[i] == '\r') {
      text += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      text += bytes[i];
    }
  }
  text.append(kParserOverrun, '\0');
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
  if (document.Error() && refusal != nullptr) {
    *refusal = {document.ErrorRow(), std::string("not valid XML: ") + document.ErrorDesc()};
  }
  return !document.Error();
}

CAdmParameterTable::CAdmParameterTable() : document_(new (std::nothrow) TiXmlDocument()) {}

CAdmParameterTable::~CAdmParameterTable() = default;

TiXmlElement* CAdmParameterTable::resolve(const char* path) const {
  if (path == nullptr || document_ == nullptr) return nullptr;
  TiXmlElement* current = nullptr;
  bool atRoot = true;
  const char* p = path;
  std::string component;
  while (*p != '\0') {
    while (*p == '\\') ++p;
    if (*p == '\0') break;
    const char* end = p;
    while (*end != '\0' && *end != '\\') ++end;
    if (atRoot) {
      // The root is taken as it is; its name in the path is not compared.
      current = document_->FirstChildElement();
      atRoot = false;
    } else {
      component.assign(p, end);
      current = current->FirstChildElement(component.c_str());
    }
    if (current == nullptr) return nullptr;
    p = end;
  }
  return current;  // null for a path without any component
}

int CAdmParameterTable::Load(const char* path, std::vector<ZORVIN::LoadFinding>* findings) {
  if (path == nullptr) return 0;
  try {
    const std::string nativePath(path);
    // A directory would open for reading on some systems and make the
    // loader size its buffer from a meaningless length.
    // A file that does not open has no content to find anything in.
    if (!tcplat::isRegularFile(nativePath)) return 0;
    std::string bytes;
    if (!tcplat::readWholeFile(nativePath, bytes)) return 0;
    return LoadBytes(bytes, nativePath, findings);
  } catch (...) {
    return 0;
  }
}

int CAdmParameterTable::LoadBytes(const std::string& bytes, const std::string& name,
                                  std::vector<ZORVIN::LoadFinding>* findings) {
  try {
    if (const std::size_t at = tcplat::longLineAt(bytes); at != std::string::npos) {
      if (findings != nullptr) {
        findings->push_back(
            {name, tcplat::lineAt(bytes, at), ZORVIN::kFindingError, tcplat::longLineMessage()});
      }
      return 0;
    }
    XmlRefusal refusal;
    auto fresh = std::make_unique<TiXmlDocument>();
    const bool byteOrderMark = tcplat::startsWithUtf8ByteOrderMark(bytes);
    if (!ParseXmlText(*fresh, bytes, findings != nullptr ? &refusal : nullptr)) {
      if (findings != nullptr) {
        findings->push_back({name, refusal.line, ZORVIN::kFindingError, refusal.message});
      }
      return 0;
    }
    std::string remembered(name);
    document_.swap(fresh);
    rememberedPath_.swap(remembered);
    byteOrderMark_ = byteOrderMark;
    return 1;
  } catch (...) {
    return 0;
  }
}

int CAdmParameterTable::Save(const char* path) {
  if (document_ == nullptr) return 0;
  try {
    const std::string target = path != nullptr ? std::string(path) : rememberedPath_;
    if (target.empty()) return 0;
    TiXmlPrinter printer;
    document_->Accept(&printer);
    std::string bytes;
    if (byteOrderMark_) bytes = tcplat::kUtf8ByteOrderMark;
    // The printer breaks lines with LF only; text and attribute values
    // carry no raw line breaks (the printer escapes control characters), so
    // the conversion touches only the printer's own line ends and those
    // inside comments.
    bytes += tcplat::toCrLf(printer.Str());
    return tcplat::replaceFileAtomically(target, bytes) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int CAdmParameterTable::GetIntAttribute(const char* path, const char* name, int* value) const {
  if (name == nullptr || value == nullptr) return 0;
  try {
    const TiXmlElement* element = resolve(path);
    if (element == nullptr) return 0;
    const char* text = element->Attribute(name);
    long long parsed = 0;
    if (text != nullptr) parsed = tcplat::parseInteger(text);
    if (parsed > INT_MAX) parsed = INT_MAX;
    if (parsed < INT_MIN) parsed = INT_MIN;
    *value = static_cast<int>(parsed);
    return 1;
  } catch (...) {
    return 0;
  }
}

int CAdmParameterTable::SetIntAttribute(const char* path, const char* name, int value) {
  if (name == nullptr) return 0;
  try {
    TiXmlElement* element = resolve(path);
    if (element == nullptr) return 0;
    element->SetAttribute(name, value);
    return 1;
  } catch (...) {
    return 0;
  }
}

const char* CAdmParameterTable::GetText(const char* path) const {
  try {
    TiXmlElement* element = resolve(path);
    if (element == nullptr) return nullptr;
    const TiXmlText* text = firstTextChild(element);
    return text != nullptr ? text->Value() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

const char* CAdmParameterTable::SetText(const char* path, const char* text) {
  if (text == nullptr) return nullptr;
  try {
    TiXmlElement* element = resolve(path);
    if (element == nullptr) return nullptr;
    if (element->FirstChild() == nullptr) {
      // The document takes ownership of the node it links.
      std::unique_ptr<TiXmlText> node(new TiXmlText(text));
      TiXmlNode* linked = element->LinkEndChild(node.get());
      if (linked == nullptr) return nullptr;
      node.release();
      return linked->Value();
    }
    TiXmlText* existing = firstTextChild(element);
    if (existing == nullptr) return nullptr;
    existing->SetValue(text);
    return existing->Value();
  } catch (...) {
    return nullptr;
  }
}

int CAdmParameterTable::LineOf(const char* path) const {
  try {
    const TiXmlElement* element = resolve(path);
    return element != nullptr ? element->Row() : 0;
  } catch (...) {
    return 0;
  }
}

int CAdmParameterTable::HasElement(const char* path) const {
  try {
    return resolve(path) != nullptr ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

std::size_t ParseList(const char* text, std::vector<double>& values) {
  values.clear();
  if (text == nullptr) return 0;
  std::string token;
  const char* p = text;
  while (*p != '\0') {
    while (isDelimiter(*p)) ++p;
    if (*p == '\0') break;
    const char* end = p;
    while (*end != '\0' && !isDelimiter(*end)) ++end;
    // strtod on a copy: it skips leading whitespace, so on the original
    // text a token such as a lone tab could read the next token's number.
    token.assign(p, end);
    values.push_back(tcplat::parseDouble(token.c_str()));
    p = end;
  }
  return values.size();
}
