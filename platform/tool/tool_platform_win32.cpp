// Win32 implementation of the tool's platform layer.
#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "platform/tool/internal/system_calls.h"
#include "platform/tool/tool_platform.h"
#include "trackercomp/platform_services.h"

namespace tctools {
namespace os {

namespace {

// The narrow form of a wide name exactly as the ANSI code page writes it,
// or nothing when a letter has no place in it (never a look-alike).
std::optional<std::string> ansiForm(const std::wstring& wide) {
  if (wide.empty()) return std::nullopt;
  BOOL lossy = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0,
                                       nullptr, &lossy);
  if (size <= 0 || lossy) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, &narrow[0], size, nullptr,
                      &lossy);
  if (lossy) return std::nullopt;
  narrow.resize(static_cast<std::size_t>(size - 1));
  return narrow;
}

// The UTF-8 form of a wide text; nothing for a lone surrogate, which UTF-8
// cannot write.
std::optional<std::string> utf8Form(const wchar_t* wide) {
  const int size =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, &text[0], size, nullptr,
                          nullptr) != size) {
    return std::nullopt;
  }
  text.resize(static_cast<std::size_t>(size - 1));
  return text;
}

// The narrow text in a code page, widened (each byte the letter the code
// page gives it).
std::wstring widened(const char* narrow, UINT page) {
  const int size = MultiByteToWideChar(page, 0, narrow, -1, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(page, 0, narrow, -1, &wide[0], size);
  wide.resize(static_cast<std::size_t>(size - 1));
  return wide;
}

// A wide text as the system narrows the command line for argv: in the ANSI
// code page, with its nearest letter (or '?') for one that has no place.
std::string systemNarrowed(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide, -1, &narrow[0], size, nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(size - 1));
  return narrow;
}

// argv in UTF-8: exact for every letter the ANSI code page has.
std::vector<std::string> argvAsUtf8(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(utf8Form(widened(argv[i], CP_ACP).c_str()).value_or(std::string()));
  }
  return arguments;
}

}  // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return argvAsUtf8(argc, argv);
  // The wide arguments are taken only where each is the one argv holds in
  // its narrowed form: the system's splitting and the C runtime's agree on
  // every ordinary line but may differ on odd quoting.
  std::vector<std::string> arguments;
  bool same = count == argc;
  for (int i = 1; same && i < count; ++i) {
    std::optional<std::string> text = utf8Form(wide[i]);
    same = text && systemNarrowed(wide[i]) == argv[i];
    if (same) arguments.push_back(std::move(*text));
  }
  LocalFree(wide);
  return same ? arguments : argvAsUtf8(argc, argv);
}

std::string pathText(const fs::path& path) { return path.u8string(); }

bool wideName(const fs::path& path, std::wstring& wide) {
  // The path is wide already, as the library takes it.
  wide = path.wstring();
  return true;
}

std::vector<std::string> narrowNames(const fs::path& path) {
  std::vector<std::string> names;
  if (const std::optional<std::string> narrow = ansiForm(path.wstring())) names.push_back(*narrow);
  std::wstring shortName(32768, L'\0');
  const DWORD length =
      GetShortPathNameW(path.c_str(), &shortName[0], static_cast<DWORD>(shortName.size()));
  if (length > 0 && length < shortName.size()) {
    shortName.resize(length);
    if (const std::optional<std::string> narrow = ansiForm(shortName)) names.push_back(*narrow);
  }
  return names;
}

std::optional<fs::path> throughLinks(const fs::path& absolute, int&) { return absolute; }

std::optional<FileStatus> fileStatus(const fs::path& path) {
  struct _stat64 info;
  if (::_wstat64(path.c_str(), &info) != 0) return std::nullopt;
  return statusFrom(info);
}

bool mayWrite(const fs::path& path) { return ::_waccess(path.c_str(), 2) == 0; }

bool setPermissions(const fs::path&, unsigned) { return true; }

bool removeFile(const fs::path& path) { return ::_wunlink(path.c_str()) == 0; }

bool replaceFile(const fs::path& from, const fs::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

std::optional<FileIdentity> fileIdentity(const fs::path& path) {
  const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

int openFile(const fs::path& path, Open how, unsigned mode) {
  int flags = _O_BINARY | _O_NOINHERIT;
  switch (how) {
    case Open::kWriteExisting: flags |= _O_WRONLY; break;
    case Open::kCreateNew: flags |= _O_WRONLY | _O_CREAT | _O_EXCL; break;
    case Open::kCreateOrTruncate: flags |= _O_WRONLY | _O_CREAT | _O_TRUNC; break;
    // _commit needs a file open for writing.
    case Open::kToSync: flags |= _O_WRONLY; break;
  }
  return ::_wopen(path.c_str(), flags, static_cast<int>(mode));
}

long long writeSome(int fd, const char* data, std::size_t size) {
  // _write takes an unsigned count and returns an int.
  return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}

int syncFile(int fd) { return ::_commit(fd) == 0 ? 0 : errno; }

int takeModeAndOwner(int, unsigned, long, long) { return 0; }

int closeFile(int fd) { return ::_close(fd) == 0 || errno == EINTR ? 0 : errno; }

// ---- the library's stream ----

LibraryStream::~LibraryStream() {
  if (!handedOver_ && stream_ != nullptr) std::fclose(stream_);
}

int LibraryStream::open(const fs::path& path) {
  path_ = path;
  stream_ = ::_wfopen(path.c_str(), L"wb");
  return stream_ == nullptr ? errno : 0;
}

LibraryStream::Outcome LibraryStream::outcome() const {
  // A write failure that the library drops goes unseen; a file that was
  // not written is caught by its size.
  std::error_code error;
  const bool written = fs::file_size(path_, error) != 0 && !error;
  return {written, 0};
}

// ---- holds on folders ----

bool FolderHold::take(const fs::path& folder) {
  release();
  // Reading its attributes only, so that the folder can still be listed;
  // sharing no deletion, so that no other process can open it to delete.
  const HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(handle);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

void FolderHold::release() {
  if (handle_ == kNone) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNone;
}

void removeFolderUnlessHeld(const fs::path& folder) {
  // An open for deletion is refused while a hold shares none.
  const HANDLE probe =
      CreateFileW(folder.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                  nullptr);
  if (probe == INVALID_HANDLE_VALUE) return;
  CloseHandle(probe);
  std::error_code error;
  fs::remove_all(folder, error);
}

void releaseBeforeRemoval(std::intptr_t handle) {
  if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

// ---- the process ----

namespace {

// The console's output code page when the program started; 0 when the
// program did not change it.
std::atomic<UINT> userConsolePage{0};
std::atomic<void (*)(int)> terminationHandler{nullptr};

void restoreConsolePage() {
  const UINT page = userConsolePage.load();
  if (page != 0) SetConsoleOutputCP(page);
}

// Ctrl+C and Ctrl+Break, and the console being closed, arrive on a thread
// of their own. The user's code page goes back first: ending the process
// skips the exit handler that would put it back.
BOOL WINAPI onConsoleEvent(DWORD event) {
  restoreConsolePage();
  void (*handler)(int) = terminationHandler.load();
  // FALSE passes the event on to the system's handler, which ends the process.
  if (handler == nullptr) return FALSE;
  const int status = event == CTRL_C_EVENT ? 128 + SIGINT : 128 + SIGTERM;
  handler(status);
  endProcess(status);
}

void watchConsoleEvents() {
  static std::atomic<bool> watching{false};
  if (!watching.exchange(true)) SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

}  // namespace

void onTerminationSignals(void (*handler)(int status)) {
  terminationHandler.store(handler);
  watchConsoleEvents();
}

void endProcess(int status) { ::_exit(status); }

void useUtf8Console() {
  // The console keeps its code page after the program ends, so the user's
  // own is put back at exit.
  const UINT page = GetConsoleOutputCP();
  if (page != 0 && page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    userConsolePage.store(page);
    std::atexit(restoreConsolePage);
    watchConsoleEvents();
  }
}

bool setEnvironment(const char* name, const std::string& value) {
  return _putenv_s(name, value.c_str()) == 0;
}

std::tm utcTime(std::time_t time) {
  std::tm utc{};
  gmtime_s(&utc, &time);
  return utc;
}

std::optional<fs::path> plotDataFolder() {
  // PLplot reads its font and colour-map files from the folder that
  // PLPLOT_LIB names; the SDK keeps them in share\plplot beside the tool's
  // bin folder, wherever the SDK was unpacked.
  const std::string program = tcplat::executablePath();
  if (program.empty()) return fs::path();
  return fs::u8path(program).parent_path().parent_path() / "share" / "plplot";
}

}  // namespace os
}  // namespace tctools

#endif
