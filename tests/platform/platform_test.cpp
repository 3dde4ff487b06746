/*
 * Exercises the platform layer: line ends, paths, the lock, the tick source, UTF-8 decoding and
 * whole-file replacement, with real files in a temporary directory wherever files are involved.
 * The tick source is shared by the whole process, so each test that swaps it puts the system clock
 * back before it ends. Replacement is tested from two sides: a parameterised test makes one
 * rewrite step fail at a time and expects the old file untouched, while plain tests check the
 * results of successful rewrites. Some path tests exist on one platform only, because the wide
 * character type and the path rules differ.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/internal/fault_injection.h"
#include "platform/platform.h"
#include "support/test_support.h"

namespace {

TEST(TextLineEnds, ConvertBothWays) {
  struct Case {
    const char* lf;
    const char* crlf;
  } cases[] = {
      {"", ""},
      {"a\n", "a\r\n"},
      {"\n\n", "\r\n\r\n"},
      {"a\r\nb\n", "a\r\nb\r\n"},  // already CR LF stays single
      {"no end", "no end"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tcplat::toCrLf(c.lf), c.crlf) << c.lf;
  }
  EXPECT_EQ(tcplat::stripCr("a\r\nb\r\n"), "a\nb\n");
  // Only a CR directly before a line feed is part of a line end; any other CR is content and
  // stays.
  EXPECT_EQ(tcplat::stripCr("lone\rcr\n"), "lone\rcr\n");
}

TEST(TextLineEnds, PrintfWritesCrLf) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("out.dat");
  FILE* file = tcplat::openFile(path, "w");
  ASSERT_NE(file, nullptr);
  // The result counts the bytes that reach the file, including the added CR: "7", a tab, "1.500",
  // CR and LF make 9.
  EXPECT_EQ(tcplat::printfCrLf(file, "%d\t%.3f\n", 7, 1.5), 9);
  EXPECT_TRUE(tcplat::writeCrLf(file, "x\ny\n"));
  std::fclose(file);
  // The bytes must show exactly one CR per line, so no layer below may translate line ends a
  // second time.
  EXPECT_EQ(tcsupport::readFile(path), "7\t1.500\r\nx\r\ny\r\n");
}

TEST(TextLineEnds, PrintfWritesLongLinesAndKeepsExistingCrLf) {
  tcsupport::TempDir dir;
  const std::string path = dir.file("long.dat");
  FILE* file = tcplat::openFile(path, "w");
  ASSERT_NE(file, nullptr);
  const std::string longText(3000, 'x');  // beyond the stack buffer
  // The first line end grows from one byte to two, while the second is CR LF already and stays
  // two: 3000 + 2 + 1 + 2 = 3005.
  EXPECT_EQ(tcplat::printfCrLf(file, "%s\n%s\r\n", longText.c_str(), "y"), 3000 + 2 + 1 + 2);
  std::fclose(file);
  EXPECT_EQ(tcsupport::readFile(path), longText + "\r\ny\r\n");
}

TEST(Paths, JoinAddsOneSeparator) {
  const std::string sep(1, tcplat::kPathSeparator);
  EXPECT_EQ(tcplat::joinPath("dir", "svtcker.ini"), "dir" + sep + "svtcker.ini");
  EXPECT_EQ(tcplat::joinPath("dir" + sep, "svtcker.ini"), "dir" + sep + "svtcker.ini");
  EXPECT_EQ(tcplat::joinPath("", "svtcker.ini"), "svtcker.ini");
  const std::wstring wideSep(1, static_cast<wchar_t>(tcplat::kPathSeparator));
  EXPECT_EQ(tcplat::joinPath(L"dir", L"a.dat"), L"dir" + wideSep + L"a.dat");
  EXPECT_EQ(tcplat::joinPath(L"dir" + wideSep, L"a.dat"), L"dir" + wideSep + L"a.dat");
  // A forward slash at the end counts as a separator on every platform, so none is added after it.
  EXPECT_EQ(tcplat::joinPath(L"dir/", L"a.dat"), L"dir/a.dat");
  EXPECT_EQ(tcplat::joinPath(std::wstring(), L"a.dat"), L"a.dat");
  EXPECT_EQ(tcplat::directoryOf("a" + sep + "b.prm"), "a");
  // A bare file name gives "." and not an empty string, so the result can be used as a directory
  // right away.
  EXPECT_EQ(tcplat::directoryOf("b.prm"), ".");
}

#if !defined(_WIN32)
TEST(Paths, WideToUtf8) {
  std::string out = "untouched";
  EXPECT_FALSE(tcplat::narrowPath(nullptr, out));
  EXPECT_EQ(out, "untouched");
  ASSERT_TRUE(tcplat::narrowPath(L"/tmp/Messger\u00e4t-\u6e2c.prm", out));
  EXPECT_EQ(out, "/tmp/Messger\xc3\xa4t-\xe6\xb8\xac.prm");
  // Half of a surrogate pair is no character and has no UTF-8 form, so the whole path is refused.
  const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
  EXPECT_FALSE(tcplat::narrowPath(surrogate, out));
}
#endif

#if defined(_WIN32)
// On Windows the native form is UTF-8 too (the ANSI code page has no form
// for most letters), and a path past 260 characters reaches its file.
TEST(Paths, NativeFormIsUtf8AndLongPathsWorkOnWindows) {
  std::string out;
  ASSERT_TRUE(tcplat::narrowPath(L"C:\\Messger\u00e4t-\u6e2c.prm", out));
  EXPECT_EQ(out, "C:\\Messger\xc3\xa4t-\xe6\xb8\xac.prm");
  tcsupport::TempDir dir;
  const std::wstring base = std::filesystem::absolute(dir.path()).wstring();
  std::wstring deep = base;
  // Each round adds 51 characters, a backslash included, so seven give 357 before the file name,
  // well past 260 whatever the base is.
  for (int i = 0; i < 7; ++i) {
    deep += L"\\folder-" + std::to_wstring(i) + L"-of-a-long-path-\u00e4bcdefghijklmnopqrstuvwxyz";
  }
  std::filesystem::create_directories(L"\\\\?\\" + deep);
  const std::wstring file = deep + L"\\long.prm";
  ASSERT_GT(file.size(), 300u);
  std::string native;
  ASSERT_TRUE(tcplat::narrowPath(file.c_str(), native));
  ASSERT_TRUE(tcplat::replaceFileAtomically(native, "a\r\n"));
  ASSERT_TRUE(tcplat::replaceFileAtomically(native, "b\r\n"));  // over the file, leftovers swept
  std::string bytes;
  ASSERT_TRUE(tcplat::readWholeFile(native, bytes));
  EXPECT_EQ(bytes, "b\r\n");
  EXPECT_TRUE(tcplat::isRegularFile(native));
  FILE* wide = tcplat::openFileWide(file.c_str(), "r");
  ASSERT_NE(wide, nullptr);
  std::fclose(wide);
  EXPECT_TRUE(tcplat::removeFile(native));
  EXPECT_FALSE(tcplat::fileExists(native));
  std::error_code error;
  std::filesystem::remove_all(L"\\\\?\\" + base, error);
}
#endif

TEST(CriticalSection, LifecycleAndReentry) {
  tcplat::CriticalSection lock;
  EXPECT_FALSE(lock.initialized());
  lock.destroy();  // deleting a lock never made is harmless
  ASSERT_TRUE(lock.init(300));
  EXPECT_TRUE(lock.init(300));  // a second init keeps the one lock
  {
    // A lock that its owner cannot enter twice would hang here. Both guards are released at the
    // end of the block, before the second thread needs the lock.
    tcplat::ScopedLock outer(lock);
    tcplat::ScopedLock inner(lock);  // the owner may enter again
  }
  // A plain int on purpose: only the lock keeps the two threads from losing increments, so any
  // total other than 20000 means that it failed to exclude.
  int counter = 0;
  std::thread other([&] {
    for (int i = 0; i < 10000; ++i) {
      tcplat::ScopedLock guard(lock);
      ++counter;
    }
  });
  for (int i = 0; i < 10000; ++i) {
    tcplat::ScopedLock guard(lock);
    ++counter;
  }
  // Joining first makes it valid to read the counter without the lock and to destroy the lock
  // afterwards.
  other.join();
  EXPECT_EQ(counter, 20000);
  lock.destroy();
  EXPECT_FALSE(lock.initialized());
}

std::uint32_t fixedTick() { return 0xFFFFFFF0u; }

TEST(Ticks, SourceCanBeReplaced) {
  tcplat::setTickSourceForTesting(&fixedTick);
  EXPECT_EQ(tcplat::tickCount(), 0xFFFFFFF0u);
  tcplat::setTickSourceForTesting(nullptr);
  const std::uint32_t a = tcplat::tickCount();
  const std::uint32_t b = tcplat::tickCount();
  // Unsigned subtraction stays right when the counter wraps between the reads: from 0xFFFFFFF0 to
  // 0x10 it gives 32.
  EXPECT_LT(static_cast<std::uint32_t>(b - a), 1000u);  // wrap-safe difference
}

TEST(Ticks, UserSourceGetsItsOwnUserPointerAndNullRestoresTheSystemClock) {
  std::uint32_t first = 100;
  std::uint32_t second = 0xFFFFFFFFu;
  auto read = [](void* user) { return *static_cast<std::uint32_t*>(user); };
  tcplat::setTickSource(read, &first);
  EXPECT_EQ(tcplat::tickCount(), 100u);
  // The source is called anew on each read, so a change behind the user pointer shows without
  // setting the source again.
  first = 250;
  EXPECT_EQ(tcplat::tickCount(), 250u);
  tcplat::setTickSource(read, &second);
  EXPECT_EQ(tcplat::tickCount(), 0xFFFFFFFFu);
  tcplat::setTickSource(read, &first);  // a binding made before is reused
  EXPECT_EQ(tcplat::tickCount(), 250u);
  // A null function selects the system clock even when a user pointer comes with it.
  tcplat::setTickSource(nullptr, &first);
  const std::uint32_t a = tcplat::tickCount();
  EXPECT_LT(static_cast<std::uint32_t>(tcplat::tickCount() - a), 1000u);
}

// One thread switches between two sources while another reads: every read
// must pair a source with its own user pointer (each source checks that it
// was called with its own), and the thread sanitizer sees no race.
TEST(Ticks, SwitchingWhileAnotherThreadReadsNeverMixesSourceAndUser) {
  // Static, so that the lambdas can name them without a capture; a lambda that captures would not
  // convert to a plain function pointer.
  static int ownA = 0;
  static int ownB = 0;
  auto sourceA = [](void* user) -> std::uint32_t { return user == &ownA ? 1u : 99u; };
  auto sourceB = [](void* user) -> std::uint32_t { return user == &ownB ? 2u : 99u; };
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::thread reader([&] {
    while (!done.load()) {
      const std::uint32_t tick = tcplat::tickCount();
      if (tick == 99u) mixed.fetch_add(1);
    }
  });
  for (int i = 0; i < 20000; ++i) {
    if (i % 2 == 0) {
      tcplat::setTickSource(sourceA, &ownA);
    } else {
      tcplat::setTickSource(sourceB, &ownB);
    }
  }
  // The flag must be set before the join, or the reader would loop forever. The clock is restored
  // only once no thread is reading.
  done.store(true);
  reader.join();
  tcplat::setTickSource(nullptr, nullptr);
  EXPECT_EQ(mixed.load(), 0);
}

TEST(Utf8ToWide, DecodesValidTextAndRefusesMalformedBytes) {
  std::wstring out = L"kept";
  ASSERT_TRUE(tcplat::utf8ToWide("a\xC3\xA9\xE2\x82\xAC", out));  // a, e acute, euro sign
  EXPECT_EQ(out, std::wstring(L"a\u00E9\u20AC"));
  ASSERT_TRUE(tcplat::utf8ToWide("\xF0\x9F\x98\x80", out));  // beyond the basic plane
  EXPECT_EQ(out, std::wstring(L"\U0001F600"));
  ASSERT_TRUE(tcplat::utf8ToWide("", out));
  EXPECT_TRUE(out.empty());
  out = L"kept";
  // In order: a sequence cut short, an overlong form of "/", an encoded surrogate, a value above
  // U+10FFFF, a byte that UTF-8 never uses, and a stray continuation byte after a good letter. The
  // last one shows that text decoded before the error does not reach the output.
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF",
                          "a\x80"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(tcplat::utf8ToWide(bad, out));
    EXPECT_EQ(out, L"kept");
  }
}

class AtomicReplace : public ::testing::TestWithParam<tcplat::RewriteStep> {};

TEST_P(AtomicReplace, FailureLeavesTargetAndNoTemporary) {
  tcsupport::TempDir dir;
  const std::string target = dir.file("tracker.prm");
  tcsupport::writeFile(target, "old content\r\n");
  {
    // The block limits the fault to this one rewrite. The checks after it then find the old bytes
    // and a directory with no temporary file left in it.
    tcplat::RewriteFaultGuard fault(GetParam());
    EXPECT_FALSE(tcplat::replaceFileAtomically(target, "new content\r\n"));
  }
  EXPECT_EQ(tcsupport::readFile(target), "old content\r\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"tracker.prm"});
}

// The enumerator's number is the index, so the names must follow the order of RewriteStep and grow
// with it. GoogleTest needs these names to be unique and made of letters and digits.
std::string stepName(const ::testing::TestParamInfo<tcplat::RewriteStep>& info) {
  static const char* const names[] = {"None",  "CreateTemp", "Write", "ShortWrite",
                                      "Flush", "Sync",       "Rename"};
  return names[static_cast<int>(info.param)];
}

// The steps are listed by hand, so a new one is not tested until it is added here.
INSTANTIATE_TEST_SUITE_P(EveryStep, AtomicReplace,
                         ::testing::Values(tcplat::RewriteStep::kCreateTemp,
                                           tcplat::RewriteStep::kWrite,
                                           tcplat::RewriteStep::kShortWrite,
                                           tcplat::RewriteStep::kFlush,
                                           tcplat::RewriteStep::kSync,
                                           tcplat::RewriteStep::kRename),
                         stepName);

TEST(AtomicReplaceSuccess, ReplacesWholeAndCreates) {
  tcsupport::TempDir dir;
  const std::string target = dir.file("svtcker.ini");
  // The target does not exist yet, so this first call also covers creation.
  EXPECT_TRUE(tcplat::replaceFileAtomically(target, "first\r\n"));
  EXPECT_TRUE(tcplat::replaceFileAtomically(target, "second, longer\r\n"));
  EXPECT_EQ(tcsupport::readFile(target), "second, longer\r\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"svtcker.ini"});
  // The fault fires on its occurrence only, then disarms.
  tcplat::RewriteFaultGuard fault(tcplat::RewriteStep::kRename, 2);
  EXPECT_TRUE(tcplat::replaceFileAtomically(target, "third\r\n"));
  // The second rename since the guard was set is the one that fails. The third succeeds, and its
  // content is what the file must hold at the end.
  EXPECT_FALSE(tcplat::replaceFileAtomically(target, "fourth\r\n"));
  EXPECT_TRUE(tcplat::replaceFileAtomically(target, "fifth\r\n"));
  EXPECT_EQ(tcsupport::readFile(target), "fifth\r\n");
}

TEST(AtomicReplaceSuccess, MissingDirectoryFails) {
  tcsupport::TempDir dir;
  // Missing parent directories are not created; the rewrite just reports failure.
  EXPECT_FALSE(tcplat::replaceFileAtomically(dir.file("no/such/file.prm"), "x"));
}

TEST(Files, ExistenceAndRegularity) {
  tcsupport::TempDir dir;
  const std::string file = dir.file("a.xml");
  tcsupport::writeFile(file, "<a/>");
  EXPECT_TRUE(tcplat::fileExists(file));
  EXPECT_TRUE(tcplat::isRegularFile(file));
  EXPECT_TRUE(tcplat::fileExists(dir.path()));
  EXPECT_FALSE(tcplat::isRegularFile(dir.path()));
  EXPECT_FALSE(tcplat::fileExists(dir.file("none")));
  std::string bytes;
  EXPECT_TRUE(tcplat::readWholeFile(file, bytes));
  EXPECT_EQ(bytes, "<a/>");
  EXPECT_FALSE(tcplat::readWholeFile(dir.file("none"), bytes));
  // A file larger than any file of the tracker is refused, unread.
  const std::string huge = dir.file("huge.prm");
  {
    std::ofstream out(huge, std::ios::binary);
    // Seeking to the limit and writing one byte there makes the file one byte too long without
    // writing the rest. The block closes the stream, so the size is final before the read.
    out.seekp(static_cast<std::streamoff>(tcplat::kMaxWholeFileBytes));
    out.put('\n');
  }
  bytes = "kept";
  EXPECT_FALSE(tcplat::readWholeFile(huge, bytes));
  EXPECT_EQ(bytes, "kept");
}

}  // namespace
