// The portable half of the platform layer: text conversion, formatting,
// path joining and the atomic rewrite procedure with its fault seams.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <forward_list>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/internal/fault_injection.h"
#include "platform/internal/platform_internal.h"
#include "platform/platform.h"

namespace tcplat {

namespace {

// One source with its user pointer. A switch publishes a pointer to one of
// these in a single atomic store, so a reader never pairs one source with
// another's user pointer. Bindings are never freed: a reader on another
// thread may still hold the one it loaded just before a switch. Each
// distinct binding is made once, so a replay that switches back and forth
// does not grow the list.
struct TickBinding {
  UserTickSource source;
  void* user;
  TickSource plain;
};

std::atomic<const TickBinding*> gTickBinding{nullptr};

// Lives for the whole process (also through static destruction, when a
// reader might still look at a binding).
std::forward_list<TickBinding>& tickBindings() {
  static auto* bindings = new std::forward_list<TickBinding>();
  return *bindings;
}

std::mutex& tickBindingsMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

void publishTickBinding(UserTickSource source, void* user, TickSource plain) {
  if (source == nullptr && plain == nullptr) {
    gTickBinding.store(nullptr);
    return;
  }
  std::lock_guard<std::mutex> guard(tickBindingsMutex());
  std::forward_list<TickBinding>& bindings = tickBindings();
  for (const TickBinding& binding : bindings) {
    if (binding.source == source && binding.user == user && binding.plain == plain) {
      gTickBinding.store(&binding);
      return;
    }
  }
  try {
    bindings.push_front(TickBinding{source, user, plain});
  } catch (const std::bad_alloc&) {
    return;  // without storage the clock stays as it was
  }
  gTickBinding.store(&bindings.front());
}

std::atomic<int> gFaultStep{static_cast<int>(RewriteStep::kNone)};
std::atomic<int> gFaultCountdown{0};
std::atomic<int> gRewriteAttempts{0};

std::atomic<RewriteStepObserver> gStepObserver{nullptr};
// Set while this thread runs the observer: rewrites it makes are not observed.
thread_local bool tInsideObserver = false;

// True when the armed fault hits this step now; disarms after it fires.
bool faultHits(RewriteStep step) {
  if (gFaultStep.load() != static_cast<int>(step)) return false;
  if (gFaultCountdown.fetch_sub(1) != 1) return false;
  gFaultStep.store(static_cast<int>(RewriteStep::kNone));
  return true;
}

// A rewrite reaching `step`: the observer sees it, then an armed fault may
// make it fail.
bool stepFails(RewriteStep step) {
  const RewriteStepObserver observer = gStepObserver.load();
  if (observer != nullptr && !tInsideObserver) {
    tInsideObserver = true;
    observer(step);
    tInsideObserver = false;
  }
  return faultHits(step);
}

// For narrow and wide characters alike, so that the narrow and the wide
// paths split and join by the same rule.
template <typename Char>
bool isSeparator(Char c) {
#if defined(_WIN32)
  return c == Char('\\') || c == Char('/');
#else
  return c == Char('/');
#endif
}

template <typename String>
String joinPathOf(const String& dir, const String& name) {
  if (dir.empty()) return name;
  if (isSeparator(dir.back())) return dir + name;
  return dir + static_cast<typename String::value_type>(kPathSeparator) + name;
}

}  // namespace

void injectRewriteFault(RewriteStep step, int occurrence) {
  gFaultCountdown.store(occurrence < 1 ? 1 : occurrence);
  gFaultStep.store(static_cast<int>(step));
}

void clearRewriteFault() { gFaultStep.store(static_cast<int>(RewriteStep::kNone)); }

int rewriteAttempts() { return gRewriteAttempts.load(); }

void setRewriteStepObserver(RewriteStepObserver observer) { gStepObserver.store(observer); }

std::uint32_t tickCount() {
  const TickBinding* binding = gTickBinding.load();
  if (binding == nullptr) return os::systemTickCount();
  return binding->plain != nullptr ? binding->plain() : binding->source(binding->user);
}

void setTickSource(UserTickSource source, void* user) { publishTickBinding(source, user, nullptr); }

void setTickSourceForTesting(TickSource source) { publishTickBinding(nullptr, nullptr, source); }

TickSourceToken currentTickSource() { return gTickBinding.load(); }

void restoreTickSource(TickSourceToken token) {
  gTickBinding.store(static_cast<const TickBinding*>(token));
}

bool utf8ToWide(const std::string& utf8, std::wstring& out) {
  std::wstring wide;
  wide.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int length = 0;
    std::uint32_t cp = 0;
    std::uint32_t minimum = 0;
    if (lead < 0x80) {
      length = 1, cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, cp = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, cp = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, cp = lead & 0x07u, minimum = 0x10000;
    } else {
      return false;
    }
    if (utf8.size() - i < static_cast<std::size_t>(length)) return false;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
      cp -= 0x10000;
      wide.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      wide.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FFu)));
    } else {
      wide.push_back(static_cast<wchar_t>(cp));
    }
    i += static_cast<std::size_t>(length);
  }
  out = std::move(wide);
  return true;
}

std::string joinPath(const std::string& dir, const std::string& name) {
  return joinPathOf(dir, name);
}

std::wstring joinPath(const std::wstring& dir, const std::wstring& name) {
  return joinPathOf(dir, name);
}

std::string directoryOf(const std::string& path) {
  std::size_t cut = std::string::npos;
  for (std::size_t i = path.size(); i > 0; --i) {
    if (isSeparator(path[i - 1])) {
      cut = i - 1;
      break;
    }
  }
  if (cut == std::string::npos) return ".";
  if (cut == 0) return path.substr(0, 1);  // the root itself
  return path.substr(0, cut);
}

std::string currentDirFile(const std::string& name) { return name; }

bool readWholeFile(const std::string& nativePath, std::string& bytes) {
  // The handle closes itself even when growing the content runs out of memory.
  std::unique_ptr<FILE, int (*)(FILE*)> file(openFile(nativePath, "rb"), &std::fclose);
  if (file == nullptr) return false;
  // A file that says its size is refused unread when it is too large.
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(file.get());
    if (size > 0 && static_cast<std::uint64_t>(size) > kMaxWholeFileBytes) return false;
    std::rewind(file.get());
  }
  std::string content;
  char chunk[65536];
  std::size_t got;
  // Read no further than the limit: a file whose size was not told (a
  // pipe, a device without end) stops at its first chunk past it.
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    if (content.size() + got > kMaxWholeFileBytes) return false;
    content.append(chunk, got);
  }
  if (std::ferror(file.get()) != 0) return false;
  bytes.swap(content);
  return true;
}

std::string toCrLf(const std::string& lfText) {
  std::string out;
  out.reserve(lfText.size() + lfText.size() / 16 + 2);
  for (std::size_t i = 0; i < lfText.size(); ++i) {
    const char c = lfText[i];
    if (c == '\n' && (i == 0 || lfText[i - 1] != '\r')) out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

std::string stripCr(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

std::string formatStringV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int needed = formatNumbersV(nullptr, 0, format, copy);
  va_end(copy);
  if (needed < 0) return std::string();
  std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
  formatNumbersV(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<std::size_t>(needed));
}

std::string formatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatStringV(format, args);
  va_end(args);
  return text;
}

bool writeCrLf(FILE* file, const std::string& lfText) {
  if (file == nullptr) return false;
  const std::string bytes = toCrLf(lfText);
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

int printfCrLf(FILE* file, const char* format, ...) {
  if (file == nullptr || format == nullptr) return -1;
  // The library writes its data-file rows with this from inside sample
  // processing: a line of ordinary length is formatted on the stack, so the
  // call allocates nothing and cannot throw; a longer one gets exact storage.
  char local[1024];
  std::unique_ptr<char[]> large;
  char* text = local;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = formatNumbersV(local, sizeof local, format, args);
  va_end(args);
  if (length >= 0 && static_cast<std::size_t>(length) >= sizeof local) {
    large.reset(new (std::nothrow) char[static_cast<std::size_t>(length) + 1]);
    if (large != nullptr) formatNumbersV(large.get(), static_cast<std::size_t>(length) + 1, format, again);
    text = large.get();
  }
  va_end(again);
  if (length < 0 || text == nullptr) return -1;

  // Each LF not already preceded by CR is written as CR LF, as toCrLf does.
  std::size_t written = 0;
  const char* begin = text;
  const char* const end = text + length;
  for (const char* p = text; p != end; ++p) {
    if (*p != '\n' || (p != text && p[-1] == '\r')) continue;
    const std::size_t run = static_cast<std::size_t>(p - begin);
    if (std::fwrite(begin, 1, run, file) != run || std::fwrite("\r", 1, 1, file) != 1) return -1;
    written += run + 1;
    begin = p;
  }
  const std::size_t rest = static_cast<std::size_t>(end - begin);
  if (std::fwrite(begin, 1, rest, file) != rest) return -1;
  return static_cast<int>(written + rest);
}

namespace {

// The temporary files of one target are "." + its name + ".tmp." + a suffix
// that only the platform's createUniqueFile makes.
std::string temporaryPrefix(const std::string& targetName) { return "." + targetName + ".tmp."; }

// A killed rewrite leaves its temporary file beside the target. Only names of
// the target's own temporary pattern are considered, and of those the
// platform removes a file only when no rewrite holds it open: a rewrite holds
// its temporary file from creation until it is renamed or removed, so a
// rewrite still running in this or another process is never touched.
void removeLeftoverTemporaries(const std::string& dir, const std::string& targetName) {
  const std::string prefix = temporaryPrefix(targetName);
  std::vector<std::string> names;
  if (!os::listDirectory(dir, prefix, names)) return;
  for (const std::string& name : names) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!os::isTemporarySuffix(name.substr(prefix.size()))) continue;
    os::removeIfAbandoned(joinPath(dir, name));
  }
}

}  // namespace

bool replaceFileAtomically(const std::string& targetNativePath, const std::string& bytes) {
  gRewriteAttempts.fetch_add(1);
  const std::string dir = directoryOf(targetNativePath);
  std::size_t nameStart = targetNativePath.size();
  while (nameStart > 0 && !isSeparator(targetNativePath[nameStart - 1])) --nameStart;
  const std::string stem = targetNativePath.substr(nameStart);

  if (!stepFails(RewriteStep::kRemoveLeftovers)) removeLeftoverTemporaries(dir, stem);

  std::string tempPath;
  FILE* temp = stepFails(RewriteStep::kCreateTemp) ? nullptr
                                                   : os::createUniqueFile(
                                                         joinPath(dir, temporaryPrefix(stem)),
                                                         targetNativePath, tempPath);
  if (temp == nullptr) return false;

  // Power-cut order: the data reaches the device (flush, sync) before the
  // rename makes it the target, and the directory entry after it. The file
  // stays open until the end: while it is open no other rewrite's sweep
  // removes it.
  bool ok = true;
  if (stepFails(RewriteStep::kWrite)) {
    ok = false;
  } else if (faultHits(RewriteStep::kShortWrite)) {
    // A disk that fills up half way: part of the data lands, the rest fails.
    std::fwrite(bytes.data(), 1, bytes.size() / 2, temp);
    ok = false;
  } else {
    ok = std::fwrite(bytes.data(), 1, bytes.size(), temp) == bytes.size();
  }
  if (ok) ok = !stepFails(RewriteStep::kFlush) && std::fflush(temp) == 0;
  if (ok) ok = !stepFails(RewriteStep::kSync) && os::syncFile(temp);
  if (ok) ok = !stepFails(RewriteStep::kRename) && os::replaceByRename(tempPath, targetNativePath);
  if (ok) {
    // The rename has happened; a failed directory sync cannot take it back.
    if (!stepFails(RewriteStep::kSyncDirectory)) os::syncDirectory(dir);
  } else {
    // Removed while still held, so that no sweep can take its name first.
    removeFile(tempPath);
  }
  // The data was flushed and synced before the rename, so closing cannot
  // lose any of it.
  std::fclose(temp);
  return ok;
}

}  // namespace tcplat
