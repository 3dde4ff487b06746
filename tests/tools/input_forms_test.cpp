// Every input form reaches every command that reads a file: a regular
// file, a pipe named /dev/fd/N (as a shell's <(...) gives), a named FIFO
// and "-". A stream can be opened once; each command that looks at a file
// before it loads it must keep what it read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/tool_test_util.h"
#include "tools/commands/app.h"

namespace {

using tctest::example;

enum class Form { kPipe, kFifo, kStandardInput };

const char* nameOf(Form form) {
  switch (form) {
    case Form::kPipe: return "a pipe (/dev/fd/N)";
    case Form::kFifo: return "a named FIFO";
    case Form::kStandardInput: return "the standard input";
  }
  return "";
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// Runs `arguments` with the file argument "@" given in `form`, its content
// that of `file`; the output with the name given shown as "@".
tctest::Run runWith(const std::vector<std::string>& arguments, const std::string& file, Form form,
                    const tcsupport::TempDir& dir) {
  const std::string content = tcsupport::readFile(file);
  std::string name = "-";
  std::istringstream standardInput(form == Form::kStandardInput ? content : std::string());
  int pipeEnds[2] = {-1, -1};
  std::thread fifoWriter;
  if (form == Form::kPipe) {
    // The examples fit into the pipe's buffer: written whole before the run.
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
    if (::write(pipeEnds[1], content.data(), content.size()) !=
        static_cast<ssize_t>(content.size())) {
      throw std::runtime_error("write");
    }
    ::close(pipeEnds[1]);
    name = "/dev/fd/" + std::to_string(pipeEnds[0]);
  } else if (form == Form::kFifo) {
    name = dir.file("fifo");
    ::unlink(name.c_str());
    if (::mkfifo(name.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    fifoWriter = std::thread([name, content] {
      const int fd = ::open(name.c_str(), O_WRONLY);
      if (fd < 0) return;
      std::size_t done = 0;
      while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  std::vector<std::string> given;
  for (const std::string& a : arguments) given.push_back(a == "@" ? name : a);
  std::ostringstream out;
  std::ostringstream err;
  const int code = tctools::runTool(given, standardInput, out, err);
  if (form == Form::kPipe) ::close(pipeEnds[0]);
  if (fifoWriter.joinable()) {
    // A command that never opened the FIFO leaves the writer waiting.
    const int release = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
    fifoWriter.join();
    if (release >= 0) ::close(release);
  }
  // "-" is shown as itself.
  if (form == Form::kStandardInput) return {code, out.str(), err.str()};
  return {code, replaceAll(out.str(), name, "@"), replaceAll(err.str(), name, "@")};
}

// The same with a copy of `file` under a name of its own.
tctest::Run runWithFile(const std::vector<std::string>& arguments, const std::string& original,
                        const tcsupport::TempDir& dir) {
  const std::string file = dir.file("given-input");
  tcsupport::writeFile(file, tcsupport::readFile(original));
  std::vector<std::string> given;
  for (const std::string& a : arguments) given.push_back(a == "@" ? file : a);
  const tctest::Run r = tctest::run(given);
  return {r.code, replaceAll(r.out, file, "@"), replaceAll(r.err, file, "@")};
}

// Each command gives, for a stream, what it gives for the file itself.
TEST(InputForms, EveryCommandReadsAStreamAsItReadsTheFile) {
  tcsupport::TempDir dir;
  const std::string prm = example("example.prm");
  const std::string samples = dir.file("s.tsv");
  ASSERT_EQ(tctest::run({"simulate", "--prm", prm, "--hours", "0.05", "--no-fly", "-o", samples})
                .code,
            0);
  struct Case {
    std::vector<std::string> arguments;
    std::string file;  // the content "@" stands for
  };
  const std::vector<Case> cases = {
      {{"prm", "show", "@"}, prm},
      {{"prm", "check", "@"}, prm},
      {{"prm", "diff", "@", prm}, prm},
      {{"angles", "--prm", "@", "--az", "10", "--el", "20"}, prm},
      {{"landform", "show", "@"}, example("landform.dat")},
      {{"landform", "eval", "@", "1", "1000"}, example("landform.dat")},
      {{"bspline", "show", "@"}, example("example_bspline.dat")},
      {{"bspline", "check", example("example_bspline.dat"), "--prm", "@"}, prm},
      {{"table", "show", "@"}, example("adm_parameter_table.xml")},
      {{"table", "check", "@"}, example("adm_parameter_table.xml")},
      {{"ini", "show", "@"}, example("keyed/svtcker.ini")},
      {{"ini", "check", "@"}, example("keyed/svtcker.ini")},
      {{"simulate", "--prm", "@", "--hours", "0.05", "--no-fly", "-o", dir.file("sim.tsv")},
       prm},
      {{"adm", "replay", "--prm", prm, "--bspline", "@", "--samples", samples, "--no-data-files",
        "-o", dir.file("replay"), "--force"},
       example("example_bspline.dat")},
      {{"adm", "replay", "--prm", prm, "--xml", "@", "--samples", samples, "--no-data-files",
        "-o", dir.file("replay"), "--force"},
       example("adm_parameter_table.xml")},
  };
  for (const Case& c : cases) {
    const tctest::Run expected = runWithFile(c.arguments, c.file, dir);
    ASSERT_EQ(expected.code, 0) << c.arguments[0] << " " << c.arguments[1] << ": " << expected.err;
    for (const Form form : {Form::kPipe, Form::kFifo, Form::kStandardInput}) {
      SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1] + " from " + nameOf(form));
      const tctest::Run r = runWith(c.arguments, c.file, form, dir);
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out,
                form == Form::kStandardInput ? replaceAll(expected.out, "@", "-") : expected.out);
    }
  }
}

// The standard input is one stream: two inputs cannot both read it.
TEST(InputForms, TheStandardInputNamedTwiceIsRefused) {
  const std::string prm = tcsupport::readFile(example("example.prm"));
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"prm", "diff", "-", "-"},
                                             {"bspline", "check", "-", "--prm", "-"}}) {
    SCOPED_TRACE(arguments[0] + " " + arguments[1]);
    std::istringstream in(prm);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(tctools::runTool(arguments, in, out, err), 2);
    EXPECT_NE(err.str().find("the standard input ('-') can be read once"), std::string::npos)
        << err.str();
  }
}

// UTF-16 text and lines ended by CR alone read as noise or as one empty
// line; every reader names the form and how to save the file instead.
TEST(InputForms, TextSavedInAFormTheReadersDoNotTakeIsNamed) {
  tcsupport::TempDir dir;
  const auto utf16 = [](const std::string& text, bool mark) {
    std::string wide = mark ? "\xFF\xFE" : "";
    for (const char c : text) {
      wide += c;
      wide += '\0';
    }
    return wide;
  };
  const auto crOnly = [](std::string text) {
    std::replace(text.begin(), text.end(), '\n', '\r');
    return text;
  };
  const std::string samples = "time_ms\tintensity_counts\ttemperature_v\tdistance_mm\n"
                              "0\t20000\t0.6\t2000\n100\t20000\t0.6\t2000\n";
  struct Case {
    std::vector<std::string> arguments;  // "@" is the file
    std::string text;
  };
  const std::vector<Case> cases = {
      {{"prm", "show", "@"}, tcsupport::readFile(example("example.prm"))},
      {{"ini", "check", "@"}, tcsupport::readFile(example("keyed/svtcker.ini"))},
      {{"landform", "show", "@"}, tcsupport::readFile(example("landform.dat"))},
      {{"table", "check", "@"}, tcsupport::readFile(example("adm_parameter_table.xml"))},
      {{"bspline", "show", "@"}, tcsupport::readFile(example("example_bspline.dat"))},
      {{"adm", "replay", "--prm", example("example.prm"), "--samples", "@", "-o",
        dir.file("replay"), "--force"},
       samples},
  };
  for (const Case& c : cases) {
    const struct {
      const char* form;
      std::string bytes;
      const char* message;
    } forms[] = {
        {"UTF-16 with its mark", utf16(c.text, true), "is UTF-16 text"},
        {"UTF-16 without a mark", utf16(c.text, false), "is UTF-16 text"},
        {"CR alone", crOnly(c.text), "has lines ended by CR alone"},
    };
    for (const auto& form : forms) {
      SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1] + ", " + form.form);
      const std::string file = dir.file("file");
      tcsupport::writeFile(file, form.bytes);
      std::vector<std::string> arguments;
      for (const std::string& a : c.arguments) arguments.push_back(a == "@" ? file : a);
      const tctest::Run r = tctest::run(arguments);
      EXPECT_EQ(r.code, 1) << r.out << r.err;
      EXPECT_NE(r.err.find(form.message), std::string::npos) << r.err;
    }
  }
}

}  // namespace
