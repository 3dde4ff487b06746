// Win32 implementation of the platform layer.
#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace tcplat {

static_assert(sizeof(CRITICAL_SECTION) <= 64, "lock storage too small");
static_assert(alignof(CRITICAL_SECTION) <= 8, "lock storage misaligned");

namespace {
CRITICAL_SECTION* sectionIn(unsigned char* storage) {
  return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

std::wstring wideMode(const char* mode) {
  std::string m = mode != nullptr ? mode : "r";
  if (m.find('b') == std::string::npos) m.push_back('b');
  return std::wstring(m.begin(), m.end());
}

std::string binaryMode(const char* mode) {
  std::string m = mode != nullptr ? mode : "r";
  if (m.find('b') == std::string::npos) m.push_back('b');
  return m;
}
}  // namespace

CriticalSection::CriticalSection(unsigned long spinCount) { init(spinCount); }

CriticalSection::~CriticalSection() { destroy(); }

bool CriticalSection::init(unsigned long spinCount) {
  if (initialized_) return true;
  if (spinCount == 0) {
    InitializeCriticalSection(sectionIn(storage_));
  } else if (!InitializeCriticalSectionAndSpinCount(sectionIn(storage_), spinCount)) {
    return false;
  }
  initialized_ = true;
  return true;
}

void CriticalSection::destroy() {
  if (!initialized_) return;
  DeleteCriticalSection(sectionIn(storage_));
  initialized_ = false;
}

void CriticalSection::enter() { EnterCriticalSection(sectionIn(storage_)); }

void CriticalSection::leave() { LeaveCriticalSection(sectionIn(storage_)); }

void sleepMs(std::uint32_t milliseconds) { Sleep(milliseconds); }

bool narrowPath(const wchar_t* wide, std::string& out) {
  if (wide == nullptr) return false;
  if (*wide == L'\0') {
    out.clear();
    return true;
  }
  BOOL usedDefault = FALSE;
  const int needed =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, nullptr, 0, nullptr, &usedDefault);
  if (needed <= 0) return false;
  std::vector<char> buffer(static_cast<std::size_t>(needed));
  usedDefault = FALSE;
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, buffer.data(), needed, nullptr,
                          &usedDefault) <= 0) {
    return false;
  }
  // A character the code page cannot show would name another file.
  if (usedDefault) return false;
  out.assign(buffer.data());
  return true;
}

FILE* openFile(const std::string& nativePath, const char* mode) {
  return std::fopen(nativePath.c_str(), binaryMode(mode).c_str());
}

FILE* openFileWide(const wchar_t* path, const char* mode) {
  if (path == nullptr) return nullptr;
  return _wfopen(path, wideMode(mode).c_str());
}

bool fileExists(const std::string& nativePath) {
  return GetFileAttributesA(nativePath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isRegularFile(const std::string& nativePath) {
  const DWORD attributes = GetFileAttributesA(nativePath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool removeFile(const std::string& nativePath) { return DeleteFileA(nativePath.c_str()) != 0; }

bool isTerminal(FILE* stream) { return stream != nullptr && _isatty(_fileno(stream)) != 0; }

std::string executablePath() {
  std::vector<wchar_t> wide(MAX_PATH);
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (length == 0) return std::string();
    if (length < wide.size()) break;
    if (wide.size() >= 32768) return std::string();
    wide.resize(wide.size() * 2);
  }
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::vector<char> utf8(static_cast<std::size_t>(needed));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, utf8.data(), needed, nullptr, nullptr);
  return std::string(utf8.data());
}

namespace os {

// MinGW's C99 printf takes the decimal point from the runtime's locale on
// every call; the runtime's own _l functions write another format.
int formatInCLocale(char* buffer, std::size_t size, const char* format, va_list args) {
  return formatWithoutLocale(buffer, size, format, args);
}

std::uint32_t systemTickCount() { return static_cast<std::uint32_t>(GetTickCount()); }

// The writer's hold is its open handle: it shares only deletion (so that
// this rewrite can still rename or remove the file by name), and a sweep asks
// for sole access, which Windows refuses while the writer's handle is open.
FILE* createUniqueFile(const std::string& prefixPath, const std::string& /*targetPath*/,
                       std::string& path) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%lu.%u.%lu", GetCurrentProcessId(), counter++,
                  GetTickCount());
    const std::string candidate = prefixPath + suffix;
    // CREATE_NEW fails when the name exists, so no other rewrite shares it.
    HANDLE handle = CreateFileA(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      DeleteFileA(candidate.c_str());
      CloseHandle(handle);
      return nullptr;
    }
    FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
      DeleteFileA(candidate.c_str());
      _close(fd);
      return nullptr;
    }
    path = candidate;
    return file;
  }
  return nullptr;
}

// Three decimal numbers with a dot between each: process, counter, ticks.
bool isTemporarySuffix(const std::string& suffix) {
  int numbers = 0;
  bool inNumber = false;
  for (char c : suffix) {
    if (c >= '0' && c <= '9') {
      if (!inNumber) ++numbers;
      inNumber = true;
    } else if (c == '.' && inNumber) {
      inNumber = false;
    } else {
      return false;
    }
  }
  return inNumber && numbers == 3;
}

bool removeIfAbandoned(const std::string& path) {
  // Sole access (no sharing) fails while a writer holds the file; a reparse
  // point is opened as itself, not followed; a directory cannot be opened
  // this way at all.
  HANDLE handle = CreateFileA(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  bool removed = GetFileInformationByHandle(handle, &info) != 0 && info.nNumberOfLinks == 1 &&
                 (info.dwFileAttributes & notPlain) == 0;
  if (removed) {
    // Deletes the file this handle holds, whatever its name has become.
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    removed = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                         sizeof disposition) != 0;
  }
  CloseHandle(handle);
  return removed;
}

bool listDirectory(const std::string& dir, const std::string& prefix,
                   std::vector<std::string>& names) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(joinPath(dir, prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    names.emplace_back(found.cFileName);
  } while (FindNextFileA(search, &found) != 0);
  FindClose(search);
  return true;
}

bool syncFile(FILE* file) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

bool replaceByRename(const std::string& from, const std::string& to) {
  std::wstring wideFrom;
  std::wstring wideTo;
  for (const std::string* s : {&from, &to}) {
    const int needed = MultiByteToWideChar(CP_ACP, 0, s->c_str(), -1, nullptr, 0);
    if (needed <= 0) return false;
    std::vector<wchar_t> buffer(static_cast<std::size_t>(needed));
    MultiByteToWideChar(CP_ACP, 0, s->c_str(), -1, buffer.data(), needed);
    (s == &from ? wideFrom : wideTo).assign(buffer.data());
  }
  return MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk.
bool syncDirectory(const std::string& /*dir*/) { return true; }

}  // namespace os
}  // namespace tcplat

#endif  // _WIN32
