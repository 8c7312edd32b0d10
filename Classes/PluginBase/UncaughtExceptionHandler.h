// Process hooks: the handler that logs an exception nobody caught, and the
// immediate stop the engine uses after an unhandled script exception.
//
// InstallUncaughtExceptionHandler replaces the C++ terminate handler: an
// exception that leaves the program is logged as
//   "Uncaught exception: <type>: <what()>\n<call stack, one frame a line>"
// to the system log (syslog) and standard error, then the previous terminate
// handler runs; the process ends in any case (abort when that handler
// returns). The shell does not recover from uncaught exceptions.
//
// Threading: install once at program entry, before other threads start; the
// handler itself may run on any thread.
//
//   int main(int argc, char** argv)
//   {
//       InstallUncaughtExceptionHandler();
//       ...
//   }
#pragma once

#include <exception>
#include <string>
#include <vector>

// Keeps the current terminate handler as the previous one and installs ours.
// A second call keeps the first saved handler.
void InstallUncaughtExceptionHandler();

// The logged text for an exception with that name, reason and call stack.
std::string FormatUncaughtException(const std::string& name, const std::string& reason, const std::vector<std::string>& callStackSymbols);

// Logs the exception with the current call stack, then calls the saved
// previous handler when there is one (which normally ends the process).
void LogUncaughtException(const std::exception_ptr& exception);

// Stops the process at once with an abnormal-termination trap.
[[noreturn]] void AbortProcess();
