// zfhost: the host harness. Each command lives in its own file cmd_<name>.cpp
// and registers itself with ZFHOST_COMMAND: its arguments and options are
// declared on the command-line parser (CLI11) by its setup function, and its
// run function does the work once the command line is understood and the
// plug-in is loaded. Adding a command touches no other file.
#pragma once
#include <cstdint>
#include <string>

#include "plugin_loader.h"
#include "report.h"  // the plug-in's failure sites

namespace CLI {
class App;
}

// What a command gets: the loaded plug-in with its exports resolved, and the
// reports that the plug-in has made (printed already as
// "zfhost: <module>/<routine>/<location> <message>").
struct Host {
  HMODULE module = nullptr;
  PluginExports fn;
  std::string pluginPath;  // as given, for messages
  int reports = 0;
  // The last report: what the harness explains a failure by.
  FailureSite last{};
};

// Exit statuses of every command: 0 done, 1 the work failed (a report of the
// plug-in, a file that cannot be read or written, a limit), 2 wrong usage.
enum : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

struct Command {
  const char* name;
  const char* synopsis;              // arguments for the usage line, e.g. "FILE -o OUT [--band Y,COUNT]"
  const char* summary;               // one line for the list of commands
  void (*setup)(CLI::App& command);  // declares the arguments and options
  int (*run)(Host& host);            // one of the statuses above
  bool needsPlugin = true;
};

bool RegisterCommand(const Command& command);
#define ZFHOST_COMMAND(id, ...) static const bool zfhost_command_registered_##id = RegisterCommand(Command{__VA_ARGS__})

// Options of zfhost itself, given before (or after) the command.
struct GlobalOptions {
  std::string plugin;  // empty: Z32BMP.fio beside zfhost
  // The most pixels an image may have that the harness holds or makes (the
  // guard against a small file that claims a huge image); 0: no limit.
  uint64_t maxPixels = 16384ull * 16384ull;
};
const GlobalOptions& Globals();

// "zfhost: <text>" on standard error; the status to return.
int Fail(const std::string& text);  // kExitFailure
// For a usage mistake found after parsing: the message, the command's usage
// line, kExitUsage.
int UsageError(const char* command, const std::string& text);
// kExitOk when width x height is within the pixel limit; otherwise says so
// for `what` (a file name) and returns kExitFailure.
int CheckPixelLimit(const std::string& what, uint64_t width, uint64_t height);
