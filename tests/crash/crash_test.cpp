// Kills a process in the middle of the library's file rewrites, many times
// over, and checks what each death leaves behind.
//
// A child process (this program with --child) rewrites, in turn, a PRM file,
// a keyed and a positional tracker INI file (the positional rewrite also
// replaces its PRM file) and an XML ADM parameter table, each rewrite with
// a new value, so that old and new content differ. Before each rewrite it
// records the rewrite's number in a progress file outside the tracker
// folders, and again when the rewrite is done. The parent kills it at a
// random moment and then checks:
//   - every file is there, loads with the library (PRM files, the XML table)
//     and is, byte for byte, either what it was before the interrupted
//     rewrite or what that rewrite makes (a rewrite the child finished
//     leaves only the new content). The parent makes both candidates itself,
//     by running the same rewrite on a fresh copy of the example files;
//   - the folders hold nothing but the files and temporary files of their
//     targets' pattern, and a temporary file is gone once a later rewrite of
//     its target has finished ("stray" otherwise).
// Then the next child goes on from the following rewrite. After the last
// kill the parent rewrites every file once itself, and the folders must hold
// exactly the files.
//
//   crash_test [--kills N] [--seed S] [--window-us U]
//
// --kills: how many children are killed (default 1000); --seed: the seed of
// the kill moments (default: a random one, printed); --window-us: the kill
// comes up to this many microseconds after the child's first rewrite has
// started (default 3000, a few rewrites). The last line reads
// "N kills, D damaged files, S stray files"; the exit status is 0 only when
// both counts are 0.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "admfly/adm_parameter_table.h"
#include "child_process.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "trackercomp/prm_manager.h"
#include "trackercomp/result_codes.h"

namespace {

// ---- the tracker's files ------------------------------------------------------

// The four rewrites, taken in turn: rewrite number n is of kind n % 4.
enum Kind { kPrm, kKeyedIni, kPositional, kXml, kKindCount };

Kind kindOf(long long rewrite) { return static_cast<Kind>(rewrite % kKindCount); }

enum class Loader { kPrm, kXml, kNone };

struct TrackedFile {
  const char* folder;
  const char* name;
  const char* example;  // the file it starts as, under the examples folder
  Kind rewrittenBy;     // kKindCount: never rewritten
  Loader loader;
};

// The INI files have no loader of their own in the library; they are
// checked byte for byte against content the library's rewrite produced.
const TrackedFile kFiles[] = {
    {"prm", "tracker.prm", "example.prm", kPrm, Loader::kPrm},
    {"keyed", "tracker.prm", "example.prm", kKindCount, Loader::kPrm},
    {"keyed", "svtcker.ini", "keyed/svtcker.ini", kKeyedIni, Loader::kNone},
    {"positional", "tracker.prm", "example.prm", kPositional, Loader::kPrm},
    {"positional", "svtcker.ini", "positional/svtcker.ini", kPositional, Loader::kNone},
    {"xml", "adm_parameter_table.xml", "adm_parameter_table.xml", kXml, Loader::kXml},
};
constexpr std::size_t kFileCount = sizeof kFiles / sizeof kFiles[0];
const char* const kFolders[] = {"prm", "keyed", "positional", "xml"};

std::string folderPath(const std::string& root, const char* folder) {
  return tcplat::joinPath(root, folder);
}

std::string filePath(const std::string& root, const TrackedFile& file) {
  return tcplat::joinPath(folderPath(root, file.folder), file.name);
}

void writeExampleFiles(const std::string& root) {
  for (const char* folder : kFolders) std::filesystem::create_directories(folderPath(root, folder));
  for (const TrackedFile& file : kFiles) {
    const std::string example = std::string(TRACKERCOMP_EXAMPLES_DIR) + "/" + file.example;
    tcsupport::writeFile(filePath(root, file), tcsupport::readFile(example));
  }
}

// ---- the rewrites -------------------------------------------------------------

// A value that differs from one rewrite of a kind to its next and that the
// files print exactly: a multiple of 1/64 has at most six decimals.
float valueOf(long long rewrite, int slot) {
  return static_cast<float>((rewrite * 7 + slot * 131) % 8192) / 64.0f;
}

const char kXmlValuePath[] = "\\AdmParameterTable\\AdmFlyCalibration\\PointsSet\\Interval";

// The library's objects for the files under one root, loaded once.
class Rewriter {
 public:
  explicit Rewriter(const std::string& root) : root_(root) {
    loaded_ = open(prm_, "prm") && open(keyed_, "keyed") && open(positional_, "positional") &&
              table_.Load(filePath(root, kFiles[kFileCount - 1]).c_str()) == 1;
  }
  bool loaded() const { return loaded_; }

  bool run(long long rewrite) {
    switch (kindOf(rewrite)) {
      case kPrm:
        return prm_.updateBirdBathOffset(valueOf(rewrite, 0)) == ZORVIN::kResultOk;
      case kKeyedIni: {
        keyed_.SetPsdGainParams(valueOf(rewrite, 0), valueOf(rewrite, 1), valueOf(rewrite, 2));
        std::wstring folder = tcsupport::widen(folderPath(root_, "keyed"));
        return keyed_.UpdatePsdGainParamsInIniFile(&folder[0]) == ZORVIN::kResultOk;
      }
      case kPositional: {
        ZORVIN::PIDBLK block = {{valueOf(rewrite, 0), valueOf(rewrite, 1), valueOf(rewrite, 2),
                                 valueOf(rewrite, 3)}};
        std::wstring folder = tcsupport::widen(folderPath(root_, "positional"));
        return positional_.SetSystemParams(&block, 1, &folder[0], ZORVIN::TRACKER_TYPE_20) ==
               ZORVIN::kResultOk;
      }
      case kXml:
        return table_.SetText(kXmlValuePath, std::to_string(rewrite).c_str()) != nullptr &&
               table_.Save(nullptr) == 1;
      case kKindCount:
        break;
    }
    return false;
  }

 private:
  bool open(ZORVIN::CPrmManager& manager, const char* folder) {
    const std::string path = tcplat::joinPath(folderPath(root_, folder), "tracker.prm");
    return manager.OpenFile(tcsupport::widen(path).c_str(), true) == ZORVIN::kResultOk;
  }

  std::string root_;
  ZORVIN::CPrmManager prm_;
  ZORVIN::CPrmManager keyed_;
  ZORVIN::CPrmManager positional_;
  CAdmParameterTable table_;
  bool loaded_ = false;
};

// ---- the progress file --------------------------------------------------------

// Two numbers: the rewrite the child started last, and the one it finished
// last. Each report is one write, which a kill cannot tear.
struct Progress {
  long long started = -1;
  long long finished = -1;
};

bool writeProgress(FILE* file, const Progress& progress) {
  return std::fseek(file, 0, SEEK_SET) == 0 &&
         std::fwrite(&progress, sizeof progress, 1, file) == 1 && std::fflush(file) == 0;
}

Progress readProgress(const std::string& path) {
  Progress progress;
  FILE* file = tcplat::openFile(path, "rb");
  if (file == nullptr) return progress;
  if (std::fread(&progress, sizeof progress, 1, file) != 1) progress = Progress();
  std::fclose(file);
  return progress;
}

// The child stops by itself after this many rewrites, so that it cannot
// rewrite for ever when its parent is gone.
constexpr long long kChildRewriteLimit = 100000;

int runChild(const std::string& root, const std::string& progressPath, long long first) {
  Rewriter rewriter(root);
  if (!rewriter.loaded()) return 2;
  FILE* progress = tcplat::openFile(progressPath, "r+b");
  if (progress == nullptr) return 3;
  for (long long rewrite = first; rewrite < first + kChildRewriteLimit; ++rewrite) {
    if (!writeProgress(progress, {rewrite, rewrite - 1})) return 3;
    if (!rewriter.run(rewrite)) return 4;
    if (!writeProgress(progress, {rewrite, rewrite})) return 3;
  }
  return 0;
}

// ---- the parent ---------------------------------------------------------------

// The content of every file after rewrite n, made by the same rewrite on a
// fresh copy of the example files.
class Outcomes {
 public:
  explicit Outcomes(const std::string& scratch) : scratch_(scratch) {}
  const std::vector<std::string>& after(long long rewrite) {
    auto found = cache_.find(rewrite);
    if (found != cache_.end()) return found->second;
    writeExampleFiles(scratch_);
    std::vector<std::string> files;
    {
      Rewriter rewriter(scratch_);
      if (!rewriter.loaded() || !rewriter.run(rewrite)) {
        std::fprintf(stderr, "crash test: rewrite %lld fails without a kill\n", rewrite);
        std::exit(2);
      }
    }
    for (const TrackedFile& file : kFiles) {
      files.push_back(tcsupport::readFile(filePath(scratch_, file)));
    }
    // Only the last few are asked for again.
    if (cache_.size() > 64) cache_.erase(cache_.begin());
    return cache_.emplace(rewrite, std::move(files)).first->second;
  }

 private:
  std::string scratch_;
  std::map<long long, std::vector<std::string>> cache_;
};

bool loads(const TrackedFile& file, const std::string& path) {
  switch (file.loader) {
    case Loader::kPrm: {
      ZORVIN::CPrmManager manager;
      return manager.OpenFile(tcsupport::widen(path).c_str(), true) == ZORVIN::kResultOk;
    }
    case Loader::kXml: {
      CAdmParameterTable table;
      return table.Load(path.c_str()) == 1;
    }
    case Loader::kNone:
      break;
  }
  return true;
}

struct Options {
  long long kills = 1000;
  std::uint64_t seed = 0;
  bool seedGiven = false;
  long long windowUs = 3000;
};

class CrashRun {
 public:
  CrashRun(const Options& options, const std::string& program)
      : options_(options), program_(program), outcomes_(scratch_.path()),
        random_(options.seed), root_(folders_.path()),
        progressPath_(progressDir_.file("progress")) {
    writeExampleFiles(root_);
    for (const TrackedFile& file : kFiles) {
      known_.push_back(tcsupport::readFile(filePath(root_, file)));
    }
    finishedRewrites_.assign(kFileCount, 0);
  }

  bool run() {
    for (long long kill = 0; kill < options_.kills; ++kill) {
      if (!killOneChild()) return false;
    }
    return finishCleanly();
  }

  void printSummary() const {
    std::printf("crash test: seed %llu, %lld kills: %lld during a rewrite, %lld temporary files "
                "left behind\n",
                static_cast<unsigned long long>(options_.seed), kills_, killsInRewrite_,
                temporariesSeen_);
    std::printf("%lld kills, %lld damaged files, %lld stray files\n", kills_, damaged_, stray_);
  }

  bool passed() const { return damaged_ == 0 && stray_ == 0; }

 private:
  bool killOneChild() {
    FILE* progress = tcplat::openFile(progressPath_, "wb");
    if (progress == nullptr || !writeProgress(progress, Progress())) {
      std::fprintf(stderr, "crash test: cannot write %s\n", progressPath_.c_str());
      return false;
    }
    std::fclose(progress);

    crashtest::ChildProcess child;
    if (!child.start(program_, {"--child", root_, progressPath_, std::to_string(next_)})) {
      std::fprintf(stderr, "crash test: cannot start %s\n", program_.c_str());
      return false;
    }
    // The clock starts when the child has begun its first rewrite; a child
    // that gives up before (a load or a rewrite failing) is an error.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readProgress(progressPath_).started < next_) {
      if (child.hasEnded() || std::chrono::steady_clock::now() > giveUp) {
        std::fprintf(stderr, "crash test: the child did not start rewriting (the files of the "
                             "last kill do not load, or a rewrite failed)\n");
        ++damaged_;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::uniform_int_distribution<long long> delay(0, options_.windowUs);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random_)));
    if (!child.kill()) {
      std::fprintf(stderr, "crash test: the child ended before it was killed\n");
      return false;
    }
    ++kills_;

    const Progress done = readProgress(progressPath_);
    checkFiles(next_, done);
    checkFolders();
    next_ = done.started + 1;
    return true;
  }

  // The files after a child that began at rewrite `first` and got as far as
  // `done`.
  void checkFiles(long long first, const Progress& done) {
    const bool interrupted = done.finished < done.started;
    if (interrupted) ++killsInRewrite_;
    long long lastFinished[kKindCount];
    for (long long& n : lastFinished) n = -1;
    for (long long n = std::max(first, done.finished - kKindCount + 1); n <= done.finished; ++n) {
      lastFinished[kindOf(n)] = n;
    }
    for (long long n = first; n <= done.finished; ++n) {
      for (std::size_t i = 0; i < kFileCount; ++i) {
        if (kFiles[i].rewrittenBy == kindOf(n)) ++finishedRewrites_[i];
      }
    }

    for (std::size_t i = 0; i < kFileCount; ++i) {
      const TrackedFile& file = kFiles[i];
      const std::string path = filePath(root_, file);
      const bool rewritable = file.rewrittenBy != kKindCount;
      const std::string& before = rewritable && lastFinished[file.rewrittenBy] >= 0
                                      ? outcomes_.after(lastFinished[file.rewrittenBy])[i]
                                      : known_[i];
      std::string actual;
      const bool present = tcplat::readWholeFile(path, actual);
      bool matches = present && actual == before;
      if (!matches && present && interrupted && rewritable &&
          kindOf(done.started) == file.rewrittenBy) {
        matches = actual == outcomes_.after(done.started)[i];
      }
      if (!matches || !loads(file, path)) {
        ++damaged_;
        std::fprintf(stderr, "crash test: kill %lld (rewrite %lld, %s): %s/%s is %s\n", kills_,
                     done.started, interrupted ? "interrupted" : "finished", file.folder,
                     file.name, present ? "neither the old nor the new file" : "missing");
      }
      known_[i] = actual;
    }
  }

  // Nothing but the files and their temporary files; a temporary file
  // outlives no finished rewrite of its target.
  void checkFolders() {
    std::set<std::string> present;
    for (const char* folder : kFolders) {
      for (const std::string& name : tcsupport::TempDir::entriesOf(folderPath(root_, folder))) {
        const std::string key = std::string(folder) + "/" + name;
        present.insert(key);
        const int target = targetOf(folder, name);
        if (target == kTracked) continue;
        if (target == kUnknown) {
          if (reported_.insert(key).second) {
            ++stray_;
            std::fprintf(stderr, "crash test: kill %lld: %s is no file of the tracker\n", kills_,
                         key.c_str());
          }
          continue;
        }
        auto seen = temporaries_.find(key);
        if (seen == temporaries_.end()) {
          ++temporariesSeen_;
          temporaries_.emplace(key, finishedRewrites_[static_cast<std::size_t>(target)]);
        } else if (finishedRewrites_[static_cast<std::size_t>(target)] > seen->second &&
                   reported_.insert(key).second) {
          ++stray_;
          std::fprintf(stderr, "crash test: kill %lld: %s outlived a finished rewrite\n", kills_,
                       key.c_str());
        }
      }
    }
    for (auto it = temporaries_.begin(); it != temporaries_.end();) {
      it = present.count(it->first) != 0 ? std::next(it) : temporaries_.erase(it);
    }
  }

  static constexpr int kTracked = -1;
  static constexpr int kUnknown = -2;
  // The index of the file whose temporary file `name` is, kTracked for a
  // file itself, kUnknown for anything else.
  static int targetOf(const char* folder, const std::string& name) {
    for (std::size_t i = 0; i < kFileCount; ++i) {
      if (std::strcmp(kFiles[i].folder, folder) != 0) continue;
      if (name == kFiles[i].name) return kTracked;
      const std::string prefix = std::string(".") + kFiles[i].name + ".tmp.";
      if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
        return static_cast<int>(i);
      }
    }
    return kUnknown;
  }

  // Every kind once more, without a kill: then no temporary file may be
  // left, and every file is the new one.
  bool finishCleanly() {
    Rewriter rewriter(root_);
    if (!rewriter.loaded()) {
      std::fprintf(stderr, "crash test: the files do not load after the last kill\n");
      ++damaged_;
      return true;
    }
    for (long long n = next_; n < next_ + kKindCount; ++n) {
      if (!rewriter.run(n)) {
        std::fprintf(stderr, "crash test: rewrite %lld fails after the last kill\n", n);
        ++damaged_;
      }
    }
    for (const char* folder : kFolders) {
      for (const std::string& name : tcsupport::TempDir::entriesOf(folderPath(root_, folder))) {
        if (targetOf(folder, name) == kTracked) continue;
        ++stray_;
        std::fprintf(stderr, "crash test: %s/%s is left after a rewrite of every file\n", folder,
                     name.c_str());
      }
    }
    return true;
  }

  Options options_;
  std::string program_;
  tcsupport::TempDir folders_;
  tcsupport::TempDir scratch_;
  tcsupport::TempDir progressDir_;
  Outcomes outcomes_;
  std::mt19937_64 random_;
  std::string root_;
  std::string progressPath_;
  std::vector<std::string> known_;              // each file as the last check found it
  std::vector<long long> finishedRewrites_;     // per file
  std::map<std::string, long long> temporaries_;  // seen, with its target's count then
  std::set<std::string> reported_;
  long long next_ = 0;
  long long kills_ = 0;
  long long killsInRewrite_ = 0;
  long long temporariesSeen_ = 0;
  long long damaged_ = 0;
  long long stray_ = 0;
};

bool parseNumber(const char* text, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && value >= 0;
}

int usage() {
  std::fprintf(stderr, "usage: crash_test [--kills N] [--seed S] [--window-us U]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
    long long first = 0;
    if (!parseNumber(argv[4], first)) return 2;
    return runChild(argv[2], argv[3], first);
  }
  Options options;
  for (int i = 1; i < argc; i += 2) {
    long long value = 0;
    if (i + 1 >= argc || !parseNumber(argv[i + 1], value)) return usage();
    if (std::strcmp(argv[i], "--kills") == 0) {
      options.kills = value;
    } else if (std::strcmp(argv[i], "--seed") == 0) {
      options.seed = static_cast<std::uint64_t>(value);
      options.seedGiven = true;
    } else if (std::strcmp(argv[i], "--window-us") == 0) {
      options.windowUs = value;
    } else {
      return usage();
    }
  }
  if (!options.seedGiven) options.seed = std::random_device()() & 0x7fffffffu;
  const std::string program = crashtest::thisProgram();
  if (program.empty()) {
    std::fprintf(stderr, "crash test: cannot find its own program file\n");
    return 2;
  }
  CrashRun run(options, program);
  const bool completed = run.run();
  run.printSummary();
  return completed && run.passed() ? 0 : 1;
}
