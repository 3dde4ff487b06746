// The command-line tool's door to the operating system.
//
// The tool's rooms (tools/) are portable C++ on top of this header; its
// POSIX implementation is tool_platform_posix.cpp and its Windows one
// tool_platform_win32.cpp, side by side as the library's platform layer has
// them. The tool is linked with it; the library never is. What the library
// already offers programs outside it (UTF-8 and wide paths, opening a wide
// path, the terminal test, the program's own file) comes from the public
// trackercomp/platform_services.h and is not repeated here.
//
// Conventions: the program's arguments are UTF-8 text on Windows (the
// bytes as given on POSIX), and a path is a std::filesystem::path made from
// such a text (its bytes on POSIX, wide on Windows). Calls by path return true or an object
// on success and leave errno set on failure; calls on an open file return 0
// or the errno of the failure. Files open in binary mode (the tool writes
// the bytes it means) and are not inherited by programs the tool starts.
#ifndef TRACKERCOMP_PLATFORM_TOOL_TOOL_PLATFORM_H
#define TRACKERCOMP_PLATFORM_TOOL_TOOL_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tctools {
namespace os {

namespace fs = std::filesystem;

// ---- the program's arguments ----

// The arguments after the program's name, as the tool reads its options:
// on POSIX argv as it is; on Windows the wide command line as UTF-8, where
// argv has each letter outside the ANSI code page as a look-alike or a '?'.
// Should the wide line split into other arguments than the C runtime made
// of argv (a starter that passed its own), argv in UTF-8 is the answer, so
// that no argument names another file than the one the user gave.
std::vector<std::string> programArguments(int argc, char** argv);

// ---- paths ----

// The path's text as the tool shows and compares it: UTF-8 on Windows,
// the bytes as given on POSIX (which need not be UTF-8).
std::string pathText(const fs::path& path);

// The wide form in which the library's file operations take `path`; false
// when its name is not UTF-8 (POSIX), which the library cannot name.
bool wideName(const fs::path& path, std::wstring& wide);

// The narrow names by which the C runtime's fopen reaches `path`: the path
// itself on POSIX; on Windows its name in the ANSI code page and then its
// short (8.3) name, each only where every letter has its exact place in
// that code page (never a look-alike). Empty when there is none.
std::vector<std::string> narrowNames(const fs::path& path);

// The absolute path that writing `absolute` reaches: each symbolic link
// along the last component replaced by what it points at (the folders
// above may be links; the system follows them, and a rename lands in the
// same place). Windows resolves its links when the file is opened and
// renamed: the path as it is. Nothing on failure, with `code` the errno
// (ELOOP after as many links as the system itself follows).
std::optional<fs::path> throughLinks(const fs::path& absolute, int& code);

// ---- files by path ----

enum class FileKind { kRegular, kDirectory, kPipe, kCharacterDevice, kOther };

// What stat says of a path, through symbolic links.
struct FileStatus {
  FileKind kind = FileKind::kOther;
  unsigned long long size = 0;
  // The mode bits (07777); Windows has the owner's read and write bits
  // only, copied to the group's and the others'.
  unsigned permissions = 0;
  long owner = -1;
  long group = -1;
  // A pipe or a device is one by these whatever name reaches it.
  unsigned long long device = 0;
  unsigned long long inode = 0;
  unsigned long long specialDevice = 0;
};
std::optional<FileStatus> fileStatus(const fs::path& path);

// Whether this user may write into `path` (a folder: create files in it).
bool mayWrite(const fs::path& path);
// Gives `path` the mode bits `permissions`. Windows folders have no mode
// bits of this kind (a new one takes its parent's permissions): true there.
bool setPermissions(const fs::path& path, unsigned permissions);
bool removeFile(const fs::path& path);
// Renames `from` to `to`, replacing a file that is there, in one step.
bool replaceFile(const fs::path& from, const fs::path& to);

// Which file a path names, whatever the name (links, "..", another
// spelling): the device and file number (POSIX), the volume and file index
// (Windows, whose stat has no file number). Nothing when it names none.
struct FileIdentity {
  unsigned long long device;
  unsigned long long index;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && index == other.index;
  }
};
std::optional<FileIdentity> fileIdentity(const fs::path& path);

// ---- open files ----

enum class Open {
  kWriteExisting,     // a pipe or a terminal, as it is
  kCreateNew,         // refused when the name exists
  kCreateOrTruncate,  // made, or emptied
  kToSync,            // an existing file, for syncFile (Windows syncs only a
                      // file open for writing)
};
// The file descriptor, or -1 with errno set. `mode` is the new file's mode
// before the umask (POSIX; Windows makes a file writable whatever it says).
int openFile(const fs::path& path, Open how, unsigned mode = 0666);
// Writes all of `data`, again after an interrupted write.
int writeAll(int fd, const char* data, std::size_t size);
// Puts the file's content on the disk.
int syncFile(int fd);
// Gives an open file the mode bits and owner of the file it replaces; an
// owner that only the superuser may give is left as it is. Windows files
// have neither (a replaced file takes its folder's permissions): 0 there.
int takeModeAndOwner(int fd, unsigned permissions, long owner, long group);
// An interrupted close has closed the file all the same: 0 then.
int closeFile(int fd);

// A C stream on a new file (made, or emptied) for a library that writes
// through FILE* and closes the stream itself. Such libraries drop the result
// of every write: on POSIX the stream is the tool's own, which keeps the
// first failure of its writes and of the sync and close when the library
// closes it, so that a full disk shows instead of a cut file. Windows has
// no stream over functions of the tool's own: a plain stream there, and a
// file that was not written is told by its size.
class LibraryStream {
 public:
  LibraryStream() = default;
  // Closes a stream that was never handed over (or, on POSIX, never closed).
  ~LibraryStream();
  LibraryStream(const LibraryStream&) = delete;
  LibraryStream& operator=(const LibraryStream&) = delete;

  // 0; the errno when the file cannot be opened; -1 when no stream can be
  // made over the open file (out of memory).
  int open(const fs::path& path);
  // The stream, for the library to write into and close.
  FILE* handOver();
  // After the library closed the stream: whether it finished the file, and
  // the first write failure (0 for none).
  struct Outcome {
    bool finished;
    int error;
  };
  Outcome outcome() const;

 private:
  struct Calls;  // the stream's own write and close (POSIX)
  fs::path path_;
  int fd_ = -1;
  FILE* stream_ = nullptr;
  int error_ = 0;
  bool closed_ = false;
  bool handedOver_ = false;
};

// ---- holds on folders ----
//
// A folder is held by the run that fills it: an exclusive lock on the open
// folder (POSIX), an open handle that shares no deletion (Windows). A run
// that ends without removing its folder (killed, the power gone) loses its
// hold with the process; a run still going keeps its own.
class FolderHold {
 public:
  FolderHold() = default;
  ~FolderHold() { release(); }
  FolderHold(const FolderHold&) = delete;
  FolderHold& operator=(const FolderHold&) = delete;

  // Takes the hold when no process has it. False when one does, or when
  // `folder` is no longer the folder that was opened (a sweep removed it).
  bool take(const fs::path& folder);
  bool held() const { return handle_ != kNone; }
  // The hold as a number, for releaseBeforeRemoval.
  std::intptr_t handle() const { return handle_; }
  // This process may rename or remove the folder only without the hold on
  // Windows; the caller releases it just before.
  void release();

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;
};

// Removes `folder` with all it holds unless a run holds it (on POSIX under
// a hold of its own, so that no run takes it meanwhile; on Windows only
// the moment of the probe is checked: a run holds a folder it has just made,
// whose name no other run can give).
void removeFolderUnlessHeld(const fs::path& folder);

// Lets go of a hold by its handle (FolderHold::handle()) so that the folder
// can be removed: a held folder cannot be on Windows. On POSIX a lock keeps
// no folder from removal, and the hold goes with the process, which ends
// next: nothing there. For the end of the process, where the hold's owner
// does not run again.
void releaseBeforeRemoval(std::intptr_t handle);

// ---- the process ----

// From here on, the requests to end the program that a user or the system
// makes call `handler` on a thread of their own, with the exit status the
// program is to end with (128 + the signal): on POSIX SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2 and SIGALRM sent to the
// process; on Windows Ctrl+C (130), and Ctrl+Break and the console being
// closed (143). The handler ends the process with endProcess; if it
// returns, the process ends so all the same. On POSIX the signals are
// blocked in the calling thread and in every thread it starts afterwards
// (they inherit the mask), so that only the waiting thread takes them:
// call it before other threads start. A write into a pipe whose reader is
// gone then fails with EPIPE instead of raising SIGPIPE in the writer.
void onTerminationSignals(void (*handler)(int status));

// Ends the process at once with `status`: no exit handlers, no destructors,
// no buffers flushed.
[[noreturn]] void endProcess(int status);

// The console shows the tool's UTF-8 messages as UTF-8: on Windows it is
// put into its UTF-8 code page, and the user's own is put back when the
// program ends (normally or on a request of onTerminationSignals). Nothing
// on POSIX, where the terminal takes the bytes as they are.
void useUtf8Console();

// Sets an environment variable of the process.
bool setEnvironment(const char* name, const std::string& value);

// The calendar time of `time` in UTC.
std::tm utcTime(std::time_t time);

// The folder of the plotting library's fonts and colour maps, where the
// tool must point the library at it: share/plplot beside the program's bin
// folder on Windows, where the SDK carries them wherever it was unpacked
// (an empty path when the program cannot tell where its own file is).
// Nothing on POSIX, where the installed library knows its own.
std::optional<fs::path> plotDataFolder();

}  // namespace os
}  // namespace tctools

#endif
