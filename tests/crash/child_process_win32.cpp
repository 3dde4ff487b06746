// Windows part of the crash test: CreateProcess, TerminateProcess and a wait
// for the process object.
#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>

#include "child_process.h"

namespace crashtest {

std::string thisProgram() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return std::string(path, length);
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args) {
  kill();
  // The test's own arguments are paths and numbers without quotes, so each
  // one only needs quotes around it.
  std::string commandLine = "\"" + program + "\"";
  for (const std::string& arg : args) commandLine += " \"" + arg + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // Under Wine, on a loaded machine, a process start now and then fails for
  // a moment; a few tries keep that from reading as a failed test.
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, &startup, &info) != 0;
  }
  if (!started) {
    std::fprintf(stderr, "crash test: CreateProcess failed with error %lu\n",
                 static_cast<unsigned long>(GetLastError()));
    return false;
  }
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  return true;
}

bool ChildProcess::hasEnded() {
  if (process_ == nullptr) return true;
  if (WaitForSingleObject(static_cast<HANDLE>(process_), 0) != WAIT_OBJECT_0) return false;
  CloseHandle(static_cast<HANDLE>(process_));
  process_ = nullptr;
  return true;
}

// The exit code the kill gives the child; the child's own exit codes are
// others.
constexpr UINT kKilledExitCode = 99;

bool ChildProcess::kill() {
  if (process_ == nullptr) return false;
  HANDLE process = static_cast<HANDLE>(process_);
  process_ = nullptr;
  TerminateProcess(process, kKilledExitCode);
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  const bool killed = GetExitCodeProcess(process, &code) != 0 && code == kKilledExitCode;
  CloseHandle(process);
  return killed;
}

}  // namespace crashtest

#endif
