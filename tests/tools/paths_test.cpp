// Paths as a service engineer meets them: accented folders, links, pipes,
// the standard streams, an output that is an input, a full disk.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/platform.h"
#include "tests/tools/tool_test_util.h"
#include "tools/io/files.h"
#include "tools/text/errors.h"
#include "tools/text/text.h"

namespace {

namespace fs = std::filesystem;
using tctest::fixture;
using tctest::run;

// Like run, but feeds the given text as standard input. The tool runs in this process on string
// streams, so the real standard streams stay untouched and both outputs can be examined.
tctest::Run runWithInput(const std::vector<std::string>& arguments, const std::string& input) {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int code = tctools::runTool(arguments, in, out, err);
  return {code, out.str(), err.str()};
}

// The smallest useful session: the header and a single sample, separated by tabs.
const char kSamples[] =
    "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\tifm_mm\n"
    "0\t20000\t1\t1000\t1000\n";

// Every command that takes a file takes one in a folder with an accented
// name, and names it in its messages as it was given.
TEST(Paths, AccentedFolderNamesWorkInEveryCommand) {
  tcsupport::TempDir dir;
  const std::string folder = dir.file("Messungen é ü");
  fs::create_directory(folder);
  const std::string prm = folder + "/trâcker.prm";
  const std::string landform = folder + "/lândform.dat";
  fs::copy_file(fixture("tracker.prm"), prm);
  fs::copy_file(fixture("flat_landform.dat"), landform);
  const std::string samples = folder + "/séance.tsv";
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;  // in the output
  };
  // The order matters: the simulation writes the samples file that the replay after it reads.
  const std::vector<Case> cases = {
      {{"prm", "show", prm}, "trâcker.prm"},
      {{"prm", "check", prm}, "loads"},
      {{"landform", "show", landform}, "lândform.dat"},
      {{"landform", "plot", landform, "--svg", folder + "/plôt.svg"}, "plôt.svg"},
      {{"simulate", "--prm", prm, "--landform", landform, "--hours", "0.05", "--no-fly", "-o",
        samples},
       "séance.tsv"},
      {{"adm", "replay", "--prm", prm, "--landform", landform, "--samples", samples, "-o",
        folder + "/répétition"},
       "répétition"},
  };
  for (const Case& c : cases) {
    const tctest::Run r = run(c.arguments);
    // The message prints the first two arguments, so each case needs at least two.
    EXPECT_EQ(r.code, 0) << c.arguments[0] << " " << c.arguments[1] << "\n" << r.err;
    // The expected names are compared as bytes, so a name that was converted or escaped on its way
    // to the output fails here.
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
  }
  // The output folder has to exist under its accented name on the disk too, not just in the
  // report.
  EXPECT_TRUE(fs::exists(folder + "/répétition/compensated.tsv"));
}

TEST(Paths, ANameThatIsNotUtf8IsNamedEscapedAndRefusedForTheLibrary) {
  // The byte E9 is é in Latin-1 but an incomplete sequence in UTF-8. The escape character with
  // "[2J" would clear a terminal if a message printed it raw.
  const std::string name = "caf\xE9\x1B[2J.prm";
  try {
    tctools::widePath(name);
    FAIL();
  } catch (const tctools::ToolError& e) {
    const std::string message = e.what();
    // Both odd bytes appear as \x and two hex digits, while the printable characters between and
    // after them stay readable.
    EXPECT_NE(message.find("caf\\xE9\\x1B[2J.prm: the name is not UTF-8"), std::string::npos)
        << message;
  }
  // Valid names convert unchanged; the three characters take two, three and four bytes in UTF-8.
  EXPECT_EQ(tctools::widePath("é/€/😀"), L"é/€/😀");
}

// A link is written through to its target, which keeps its mode; pipes and
// terminals are written as streams; other special files are refused.
TEST(OutputFile, WritesThroughLinksAndKeepsTheTargetsMode) {
  tcsupport::TempDir dir;
  const std::string real = dir.file("real.xml");
  tcsupport::writeFile(real, "old");
  ::chmod(real.c_str(), 0600);
  fs::create_directory(dir.file("sub"));
  // A relative target counts from the link's own folder, here sub, and not from the working
  // directory. Resolving it wrongly would create a second real.xml elsewhere.
  fs::create_symlink("../real.xml", dir.file("sub/link.xml"));
  tctools::writeOutputFile(dir.file("sub/link.xml"), "new");
  EXPECT_TRUE(fs::is_symlink(dir.file("sub/link.xml")));
  EXPECT_EQ(tcsupport::readFile(real), "new");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // No temporary file may remain beside the target once the write is done.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"real.xml", "sub"}));

  // A dangling link gets its target created.
  fs::create_symlink("made.txt", dir.file("dangling"));
  // The target does not exist yet, so the link has to be followed by its text; the file appears
  // under the target's name and the link remains a link.
  tctools::writeOutputFile(dir.file("dangling"), "made");
  EXPECT_EQ(tcsupport::readFile(dir.file("made.txt")), "made");
  EXPECT_TRUE(fs::is_symlink(dir.file("dangling")));

  tctools::writeOutputFile("/dev/null", "discarded");
  // Writing a new file and renaming it over the name would, for an administrator, replace the
  // device by a regular file.
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(OutputFile, StreamsIntoAPipeAndRefusesASocket) {
  tcsupport::TempDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // The reader must run in its own thread and start first: opening a pipe for writing normally
  // blocks until someone opens it for reading.
  std::thread reader([&] { received = tctools::readInputFile(fifo); });
  {
    // The enclosing block ends this object's life before the join below. The reader returns only
    // at end of file, which it sees once the writing end is closed.
    tctools::OutputFile out(fifo);
    EXPECT_TRUE(out.streams());
    // More than the 65536 bytes a Linux pipe holds by default, so the write can finish only while
    // the reader drains it.
    out.append(std::string(200000, 'x'));
    out.commit();
  }
  // Only after the join may received be read, since the other thread writes it.
  reader.join();
  EXPECT_EQ(received.size(), 200000u);
  EXPECT_TRUE(fs::is_fifo(fifo));

  const std::string socketPath = dir.file("socket");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The structure is zeroed and the copy stops one byte short, so the path stays terminated. A
  // longer path would be cut, and the socket would not be found under socketPath.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  // Binding is what creates the socket's entry in the folder; nothing needs to listen or connect.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  try {
    // The braces matter: with parentheses, this line would declare a function and no output would
    // be opened.
    tctools::OutputFile refused{fs::path(socketPath)};
    ADD_FAILURE() << "a socket was taken as an output";
  } catch (const tctools::ToolError& e) {
    EXPECT_NE(std::string(e.what()).find("is a special file"), std::string::npos) << e.what();
  }
  ::close(listener);
  // The refusal must leave the socket in place, neither removed nor replaced by a file.
  EXPECT_TRUE(fs::is_socket(socketPath));
}

// "-" is the standard input or output: a session simulated to the standard
// output replays from the standard input.
TEST(Paths, DashIsTheStandardInputAndOutput) {
  const tctest::Run simulated = run({"simulate", "--prm", fixture("tracker.prm"), "--landform",
                                     fixture("flat_landform.dat"), "--hours", "0.05", "--no-fly",
                                     "-o", "-"});
  ASSERT_EQ(simulated.code, 0) << simulated.err;
  // The session has to start at the very first byte. With the data on standard output, the "wrote"
  // report goes to standard error, or it would end up in the replay's input.
  EXPECT_EQ(simulated.out.rfind("# simulated session", 0), 0u) << simulated.out.substr(0, 80);
  EXPECT_NE(simulated.err.find("wrote -:"), std::string::npos) << simulated.err;
  tcsupport::TempDir dir;
  const tctest::Run replayed =
      runWithInput({"adm", "replay", "--prm", fixture("tracker.prm"), "--landform",
                    fixture("flat_landform.dat"), "--samples", "-", "-o", dir.file("r")},
                   simulated.out);
  ASSERT_EQ(replayed.code, 0) << replayed.err;
  EXPECT_NE(replayed.out.find("replay of -\nsamples: 2"), std::string::npos) << replayed.out;
  // The library reads its files by name: a parameter file from the
  // standard input reaches it too.
  const tctest::Run prm =
      runWithInput({"prm", "check", "-"}, tcsupport::readFile(fixture("tracker.prm")));
  EXPECT_EQ(prm.code, 0) << prm.err;
  EXPECT_NE(prm.out.find("-: loads"), std::string::npos) << prm.out;
  // Both options ask for the same stream, and whichever read first would leave nothing for the
  // other, so the tool refuses with code 2.
  const tctest::Run twice = runWithInput(
      {"fly", "fit", "--xml", "-", "--samples", "-", "-o", dir.file("t.xml")}, kSamples);
  EXPECT_EQ(twice.code, 2) << twice.err;
  EXPECT_NE(twice.err.find("can be read once"), std::string::npos) << twice.err;
}

// Files saved with a UTF-8 byte-order mark read as without it, by the
// tool's readers and the library's alike.
TEST(Paths, AByteOrderMarkBeforeTheTextIsSkippedByEveryReader) {
  tcsupport::TempDir dir;
  // Writes a copy with the three bytes of the mark in front and returns its path, so that the
  // cases differ from ordinary input only by the mark.
  const auto marked = [&dir](const std::string& name, const std::string& text) {
    tcsupport::writeFile(dir.file(name), "\xEF\xBB\xBF" + text);
    return dir.file(name);
  };
  const std::string prm = marked("t.prm", tcsupport::readFile(fixture("tracker.prm")));
  const std::string landform = marked("l.dat", tcsupport::readFile(fixture("flat_landform.dat")));
  const std::string spline = marked("b.dat", tcsupport::readFile(fixture("tracker_bspline.dat")));
  const std::string samples = marked("s.tsv", kSamples);
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"prm", "show", prm}, "version 2.50 (2.5)"},
      {{"prm", "check", prm}, "loads (version 2.50"},
      {{"landform", "show", landform}, "grid: 1 x 1 cells"},
      {{"adm", "replay", "--prm", prm, "--bspline", spline, "--landform", landform, "--samples",
        samples, "-o", dir.file("r")},
       "samples: 1 signal"},
  };
  for (const Case& c : cases) {
    const tctest::Run r = run(c.arguments);
    EXPECT_EQ(r.code, 0) << c.arguments[0] << " " << c.arguments[1] << "\n" << r.err;
    EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    // The mark must not leak into the output either, for example in front of an echoed first line.
    EXPECT_EQ(r.out.find("\xEF\xBB\xBF"), std::string::npos) << r.out;
  }
}

// An output that resolves to an input, by whatever name, is refused before
// anything is written, naming both options.
TEST(Paths, AnOutputThatIsAnInputIsRefused) {
  tcsupport::TempDir dir;
  const std::string prm = dir.file("t.prm");
  const std::string table = dir.file("table.xml");
  const std::string samples = dir.file("s.tsv");
  fs::copy_file(fixture("tracker.prm"), prm);
  fs::copy_file(fixture("fly_table.xml"), table);
  tcsupport::writeFile(samples, kSamples);
  // A hard link has no target to resolve: both names are equally the file. Comparing resolved
  // paths would miss it, so the test needs a hard link as well as the symbolic one.
  fs::create_hard_link(prm, dir.file("same.prm"));
  fs::create_symlink("table.xml", dir.file("table-link.xml"));
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The cases cover the same name, a hard link, a symbolic link, a folder that holds the inputs,
  // and a folder spelled with a trailing "/.". Each message must name the input option concerned.
  const std::vector<Case> cases = {
      {{"simulate", "--prm", prm, "--hours", "0.05", "-o", dir.file("same.prm")},
       "--out " + dir.file("same.prm") + " is the input --prm " + prm},
      {{"fly", "fit", "--xml", table, "--samples", samples, "-o", samples},
       "--out " + samples + " is the input --samples"},
      {{"fly", "fit", "--xml", table, "--samples", samples, "-o", dir.file("table-link.xml")},
       "is the input --xml"},
      {{"simulate", "--prm", prm, "--xml", table, "--hours", "0.05", "-o",
        dir.file("table-link.xml")},
       "is the input --xml"},
      {{"fly", "fit", "--xml", table, "--samples", samples, "--prm", prm, "-o", prm},
       "is the input --prm"},
      {{"adm", "replay", "--prm", prm, "--xml", table, "--samples", samples, "-o", dir.path()},
       "--out " + dir.path() + " holds the input"},
      {{"demo", "--examples", TRACKERCOMP_EXAMPLES_DIR, "-o",
        std::string(TRACKERCOMP_EXAMPLES_DIR) + "/."},
       "holds the input --examples"},
  };
  // Taken before the commands run, so that the comparison afterwards shows whether a refused
  // command had already touched its input.
  const std::string prmBefore = tcsupport::readFile(prm);
  const std::string tableBefore = tcsupport::readFile(table);
  for (const Case& c : cases) {
    const tctest::Run r = run(c.arguments);
    // Code 2 marks a refused request; the full disk and the malformed file in the later tests give
    // 1.
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(tcsupport::readFile(prm), prmBefore);
  EXPECT_EQ(tcsupport::readFile(table), tableBefore);
  EXPECT_EQ(tcsupport::readFile(samples), kSamples);
  // Just the five files set up above: a refused command leaves no temporary file and no output
  // folder.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"s.tsv", "same.prm", "t.prm", "table-link.xml",
                                                     "table.xml"}));
}

// A small filesystem mounted for the test and filled up; only the
// administrator may mount one.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here also skips the test body, but TearDown still runs, which is why mounted_ guards
    // the unmounting.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs the administrator";
    mount_ = dir_.file("disk");
    fs::create_directory(mount_);
    // 16k is four pages of 4096 bytes.
    if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=16k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    mounted_ = true;
    // One page left: a small file fits, nothing larger.
    tcsupport::writeFile(mount_ + "/filler", std::string(12288, 'x'));
  }
  void TearDown() override {
    // Runs before dir_ is destroyed, so the folder is no longer a mount point by then. MNT_DETACH
    // takes the mount out of the tree even if something still holds it open.
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
  }
  tcsupport::TempDir dir_;
  std::string mount_;
  bool mounted_ = false;
};

// Every writer fails with the system's reason, naming its target, and
// leaves the disk as it was: the plots and the table included.
TEST_F(FullDisk, EveryWriterReportsNoSpaceAndLeavesNothing) {
  const std::string prm = fixture("tracker.prm");
  // The inputs lie beside the mounted disk, not on it, so that only the output under test can run
  // out of space.
  const std::string samples = dir_.file("s.tsv");
  tcsupport::writeFile(samples, kSamples);
  // A session with a fly run: its fit has a table to write.
  std::string text = tcsupport::readFile(fixture("fly_table.xml"));
  const std::string from = "<WarmupTime>7200</WarmupTime>";
  // Shortens the warm-up so that the quarter hour simulated below contains a fly run. The replace
  // throws if the fixture lacks the exact element.
  text.replace(text.find(from), from.size(), "<WarmupTime>60</WarmupTime>");
  const std::string table = dir_.file("table.xml");
  tcsupport::writeFile(table, text);
  const std::string session = dir_.file("session.tsv");
  ASSERT_EQ(run({"simulate", "--prm", prm, "--xml", table, "--hours", "0.25", "-o", session}).code,
            0);
  struct Case {
    std::vector<std::string> arguments;
    std::string target;
  };
  const std::string disk = mount_;
  // Targets that end in "/l." or name a folder are prefixes: the plot case writes two files, and
  // either may be the first to fail.
  const std::vector<Case> cases = {
      {{"simulate", "--prm", prm, "--hours", "0.05", "--no-fly", "-o", disk + "/s.tsv"},
       disk + "/s.tsv"},
      {{"landform", "plot", fixture("flat_landform.dat"), "--svg", disk + "/l.svg", "--png",
        disk + "/l.png"},
       disk + "/l."},
      // The copy of the table fits, the fitted table does not.
      {{"fly", "fit", "--xml", table, "--samples", session, "-o", disk + "/t.xml"},
       disk + "/t.xml"},
      {{"fly", "fit", "--xml", table, "--samples", session, "-o", dir_.file("t.xml"), "--png",
        disk + "/f.png"},
       disk + "/f.png"},
      {{"adm", "replay", "--prm", prm, "--samples", samples, "--plots", "-o", disk + "/replay"},
       disk + "/replay"},
  };
  for (const Case& c : cases) {
    const tctest::Run r = run(c.arguments);
    EXPECT_EQ(r.code, 1) << c.target << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(c.target), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("partial"), std::string::npos) << r.err;
    // Together with the count below, this shows that filler is alone on the disk. It matters to
    // the next case too, since a leftover would use up the free page that case starts with.
    EXPECT_EQ(fs::directory_iterator(disk)->path().filename(), "filler") << c.target;
    EXPECT_EQ(std::distance(fs::directory_iterator(disk), fs::directory_iterator()), 1);
  }
}

}  // namespace

namespace {

// What a file says reaches the terminal bounded and harmless: a token cut
// to 60 characters, control characters and broken UTF-8 escaped, and JSON
// that is always UTF-8.
TEST(Echo, QuotedInputIsBoundedEscapedAndJsonStaysUtf8) {
  tcsupport::TempDir dir;
  const std::string huge = dir.file("huge.dat");
  // 524288 digits in one token, followed by the malformed "1x", so that the error has something
  // huge to quote.
  tcsupport::writeFile(huge, std::string(1 << 19, '7') + " 1x\n");
  const tctest::Run landform = run({"landform", "show", huge});
  EXPECT_EQ(landform.code, 1);
  // The limit applies to the whole message, path included, and not just to the quoted token.
  EXPECT_LT(landform.err.size(), 400u) << landform.err.substr(0, 400);
  EXPECT_NE(landform.err.find("more bytes)"), std::string::npos) << landform.err.substr(0, 400);

  std::string prm = tcsupport::readFile(fixture("tracker.prm"));
  // The inner find gives the end of the first line, the outer one the end of the second.
  const std::size_t lineEnd = prm.find('\n', prm.find('\n') + 1);
  // With CRLF line ends the bytes go before the carriage return, so they become part of the second
  // line's text and do not split its line end.
  prm.insert(lineEnd - (prm[lineEnd - 1] == '\r' ? 1 : 0), "\x1B[2J\xFF");
  tcsupport::writeFile(dir.file("odd.prm"), prm);
  const tctest::Run shown = run({"prm", "show", dir.file("odd.prm")});
  EXPECT_EQ(shown.out.find('\x1B'), std::string::npos);
  EXPECT_NE(shown.out.find("\\x1B[2J\\xFF"), std::string::npos) << shown.out.substr(0, 300);
  const tctest::Run json = run({"prm", "show", "--json", dir.file("odd.prm")});
  std::wstring decoded;
  // The conversion fails on any invalid sequence, so success shows that the raw FF byte did not
  // reach the JSON.
  EXPECT_TRUE(tcplat::utf8ToWide(json.out, decoded)) << json.out.substr(0, 300);
  EXPECT_NE(json.out.find("\\u001b[2J\xEF\xBF\xBD"), std::string::npos) << json.out.substr(0, 300);
}

}  // namespace
