// How the trackercomp command reports what went wrong.
//
// Every command reports a problem by throwing ToolError; the dispatcher
// (app.cpp) catches it, prints exactly one line on the error stream and
// turns the kind into the exit code: 2 for a usage error (the command line
// itself is wrong), 1 for a failure (a file is missing, malformed or cannot
// be written, or the library refused an operation), 141 without a message
// when the output was a pipe that its reader closed. Nothing else leaves a
// command.
#ifndef TRACKERCOMP_TOOLS_ERRORS_H
#define TRACKERCOMP_TOOLS_ERRORS_H

#include <stdexcept>
#include <string>

namespace tctools {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// The reader of the output went away (a closed pipe): the exit of a program
// ended by SIGPIPE, 128 + 13, without a message.
constexpr int kExitOutputClosed = 141;

enum class ErrorKind { kUsage, kFailure, kOutputClosed };

class ToolError : public std::runtime_error {
 public:
  ToolError(ErrorKind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  ErrorKind kind() const { return kind_; }
  int exitCode() const {
    switch (kind_) {
      case ErrorKind::kUsage: return kExitUsage;
      case ErrorKind::kOutputClosed: return kExitOutputClosed;
      case ErrorKind::kFailure: break;
    }
    return kExitFailure;
  }

 private:
  ErrorKind kind_;
};

// A failure that concerns no particular file.
[[noreturn]] inline void fail(const std::string& message) {
  throw ToolError(ErrorKind::kFailure, message);
}

// A failure in a file; line 0 means the file as a whole.
[[noreturn]] inline void failIn(const std::string& file, long line, const std::string& message) {
  std::string text = file;
  if (line > 0) text += ":" + std::to_string(line);
  throw ToolError(ErrorKind::kFailure, text + ": " + message);
}

[[noreturn]] inline void usageError(const std::string& message) {
  throw ToolError(ErrorKind::kUsage, message);
}

// A write to a pipe whose reader is gone: the command stops as one ended
// by SIGPIPE would, its temporaries removed.
[[noreturn]] inline void outputClosed() {
  throw ToolError(ErrorKind::kOutputClosed, "the reader of the output went away");
}

}  // namespace tctools

#endif
