// zfhost: the host harness. Each command lives in its own file cmd_<name>.cpp
// and registers itself with ZFHOST_COMMAND, so adding a command touches no
// other file.
#pragma once
#include <string>

#include "plugin_loader.h"

// What a command gets: the loaded plug-in with its exports resolved, and
// whether the plug-in has reported a failure (printed already as
// "zfhost: <module>/<routine>/<location> <message>").
struct Host {
  HMODULE module = nullptr;
  PluginExports fn;
  int reports = 0;
};

// Exit statuses of every command.
enum : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// run: argc/argv hold the command's own arguments (argv[0] is the command
// name). It returns one of the statuses above.
struct Command {
  const char* name;
  const char* synopsis;  // arguments, e.g. "FILE -o OUT"
  const char* summary;   // one line for --help
  int (*run)(Host& host, int argc, char** argv);
};

bool RegisterCommand(const Command& command);
#define ZFHOST_COMMAND(id, ...) \
  static const bool zfhost_command_registered_##id = RegisterCommand(Command{__VA_ARGS__})

// "zfhost: <text>" on standard error; the status to return.
int Fail(const std::string& text);                // kExitFailure
int UsageError(const char* command, const std::string& text);  // kExitUsage, with the command's synopsis
