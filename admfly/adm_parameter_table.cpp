#include "admfly/adm_parameter_table.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <tinyxml.h>

#include "platform/platform.h"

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

}  // namespace

bool ParseXmlText(TiXmlDocument& document, const std::string& bytes) {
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

int CAdmParameterTable::Load(const char* path) {
  if (path == nullptr) return 0;
  try {
    const std::string nativePath(path);
    // A directory would open for reading on some systems and make the
    // loader size its buffer from a meaningless length.
    if (!tcplat::isRegularFile(nativePath)) return 0;
    auto fresh = std::make_unique<TiXmlDocument>();
    std::string bytes;
    if (!tcplat::readWholeFile(nativePath, bytes)) return 0;
    const bool byteOrderMark = tcplat::startsWithUtf8ByteOrderMark(bytes);
    const bool loaded = ParseXmlText(*fresh, bytes);
    if (!loaded) return 0;
    std::string remembered(nativePath);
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
