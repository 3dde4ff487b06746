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

#include "platform/internal/platform_internal.h"
#include "platform/platform.h"

namespace tcplat {

// Callers hold the lock as raw bytes, so the system type must fit in them: 64 bytes aligned to 8.
// A target where it doesn't stops the build here rather than overrunning storage_ at run time.
static_assert(sizeof(CRITICAL_SECTION) <= 64, "lock storage too small");
static_assert(alignof(CRITICAL_SECTION) <= 8, "lock storage misaligned");

namespace {
// Must be given storage_ itself: a critical section may not be moved or copied once initialized.
CRITICAL_SECTION* sectionIn(unsigned char* storage) {
  return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

std::wstring wideMode(const char* mode) {
  std::string m = mode != nullptr ? mode : "r";
  // Without 'b' the C runtime translates line ends and takes Ctrl+Z as end of file when reading.
  // "r" becomes "rb" and "w+" becomes "w+b"; a mode that already has 'b' is kept.
  if (m.find('b') == std::string::npos) m.push_back('b');
  // Widening char by char is enough because mode strings are plain ASCII.
  return std::wstring(m.begin(), m.end());
}

// Paths this long or longer take the \\?\ form: without it the file
// functions stop at 260 characters (248 for a folder, which must leave room
// for a file name of 8.3 characters).
constexpr std::size_t kLongPath = 248;

// A wide path the file functions take whatever its length: a long one in
// its full \\?\ form (made absolute and normalised first, since that form
// takes the path as it stands).
std::wstring longForm(const std::wstring& path) {
  if (path.size() < kLongPath || path.rfind(L"\\\\?\\", 0) == 0) return path;
  std::wstring full(path.size() + MAX_PATH, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
  if (length >= full.size()) {
    full.resize(length + 1);
    length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
  }
  if (length == 0 || length >= full.size()) return path;
  full.resize(length);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  return L"\\\\?\\" + full;
}

// The wide form of a native path. The library's native paths are UTF-8 on
// Windows as everywhere, so that every name and every length has one; a
// string that is not UTF-8 is read in the ANSI code page, as a caller of
// the narrow functions gave it.
std::wstring wideOf(const std::string& native) {
  if (native.empty()) return std::wstring();
  for (const UINT page : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
    const DWORD flags = page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int needed = MultiByteToWideChar(page, flags, native.c_str(), -1, nullptr, 0);
    if (needed <= 0) continue;
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(page, flags, native.c_str(), -1, &wide[0], needed);
    wide.resize(static_cast<std::size_t>(needed - 1));
    return longForm(wide);
  }
  return std::wstring();
}

// UTF-8 of a wide string; false for one that has none (an unpaired
// surrogate).
bool utf8Of(const wchar_t* wide, std::string& out) {
  const int needed =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  std::vector<char> buffer(static_cast<std::size_t>(needed));
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, buffer.data(), needed, nullptr,
                          nullptr) <= 0) {
    return false;
  }
  out.assign(buffer.data());
  return true;
}
}  // namespace

CriticalSection::CriticalSection(unsigned long spinCount) { init(spinCount); }

CriticalSection::~CriticalSection() { destroy(); }

// Calling this again on a live section succeeds without touching it, so a new spin count is then
// ignored. On failure initialized_ stays false, and destroy() has nothing to delete.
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

// Clearing the flag makes a second call harmless, such as an explicit destroy() followed by the
// destructor, and lets init() be used again. No thread may hold the section at this point.
void CriticalSection::destroy() {
  if (!initialized_) return;
  DeleteCriticalSection(sectionIn(storage_));
  initialized_ = false;
}

// Needs a successful init() first; the flag is not tested here. The owning thread may enter again,
// but must then call leave() once for each enter().
void CriticalSection::enter() { EnterCriticalSection(sectionIn(storage_)); }

void CriticalSection::leave() { LeaveCriticalSection(sectionIn(storage_)); }

// Zero just gives up the rest of the time slice, while 4294967295 equals INFINITE and never
// returns.
void sleepMs(std::uint32_t milliseconds) { Sleep(milliseconds); }

bool narrowPath(const wchar_t* wide, std::string& out) {
  if (wide == nullptr) return false;
  if (*wide == L'\0') {
    out.clear();
    return true;
  }
  // UTF-8, exact for every name (the ANSI code page has no form for most
  // letters, and its functions stop at 260 characters).
  std::string narrow;
  if (!utf8Of(wide, narrow)) return false;
  out = narrow;
  return true;
}

FILE* openFile(const std::string& nativePath, const char* mode) {
  const std::wstring wide = wideOf(nativePath);
  if (wide.empty()) return nullptr;
  return _wfopen(wide.c_str(), wideMode(mode).c_str());
}

FILE* openFileWide(const wchar_t* path, const char* mode) {
  if (path == nullptr) return nullptr;
  return _wfopen(longForm(path).c_str(), wideMode(mode).c_str());
}

bool fileExists(const std::string& nativePath) {
  return GetFileAttributesW(wideOf(nativePath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isRegularFile(const std::string& nativePath) {
  const DWORD attributes = GetFileAttributesW(wideOf(nativePath).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool removeFile(const std::string& nativePath) {
  return DeleteFileW(wideOf(nativePath).c_str()) != 0;
}

bool isTerminal(FILE* stream) { return stream != nullptr && _isatty(_fileno(stream)) != 0; }

std::string executablePath() {
  std::vector<wchar_t> wide(MAX_PATH);
  while (true) {
    // A path that doesn't fit is cut and the buffer size itself is returned, so only a length
    // below the size proves the path is whole. The buffer doubles from 260 up to 33280 before
    // giving up.
    const DWORD length = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (length == 0) return std::string();
    if (length < wide.size()) break;
    if (wide.size() >= 32768) return std::string();
    wide.resize(wide.size() * 2);
  }
  // The result is UTF-8, unlike narrowPath(), which yields the ANSI code page.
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

// Wraps to zero after about 49.7 days; an unsigned difference of two readings stays right across
// one wrap.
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
    const std::wstring wide = wideOf(candidate);
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      // Only a name taken meanwhile is worth another try; a path that
      // cannot be made (too long, a missing folder) fails at once.
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      DeleteFileW(wide.c_str());
      CloseHandle(handle);
      return nullptr;
    }
    FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
      DeleteFileW(wide.c_str());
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
  // "12.0.345" passes with three numbers. "12..3" fails at the second dot, and "1.2.3." fails at
  // the end because no number is open.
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
  HANDLE handle = CreateFileW(wideOf(path).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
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
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wideOf(joinPath(dir, prefix + "*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    std::string name;
    if (utf8Of(found.cFileName, name)) names.push_back(name);
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  return true;
}

// Covers just what has already reached the system, so the caller must fflush the stream first.
bool syncFile(FILE* file) {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

bool replaceByRename(const std::string& from, const std::string& to) {
  return MoveFileExW(wideOf(from).c_str(), wideOf(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk.
bool syncDirectory(const std::string& /*dir*/) { return true; }

}  // namespace os
}  // namespace tcplat

#endif  // _WIN32
