// zfhost: loads Z32BMP.fio as a host does and runs one job on it.
//   zfhost [--plugin FILE] COMMAND [ARGS...]
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "z32host.h"
#include "zfhost.h"

namespace {

std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;  // sorted: --help lists them in order
  return commands;
}

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: zfhost [--plugin FILE] COMMAND [ARGS...]\n\ncommands:\n");
  for (const auto& [name, c] : Commands()) {
    std::string line = name + (c.synopsis[0] ? std::string(" ") + c.synopsis : "");
    std::fprintf(out, "  %-40s %s\n", line.c_str(), c.summary);
  }
  std::fprintf(out,
               "\nThe plug-in is Z32BMP.fio beside zfhost unless --plugin names another.\n"
               "Exit status: 0 done, 1 the plug-in reported a failure, 2 wrong usage.\n");
}

// The plug-in's error service: every report goes to stderr in the harness's
// format, and is counted so that the command ends with status 1.
void __cdecl PrintReport(void* context, DWORD module, DWORD routine, DWORD location, DWORD /*messageId*/,
                         const char* text) {
  ++static_cast<Host*>(context)->reports;
  std::fprintf(stderr, "zfhost: %lu/%lu/%lu %s\n", (unsigned long)module, (unsigned long)routine,
               (unsigned long)location, text);
}

}  // namespace

bool RegisterCommand(const Command& command) {
  return Commands().emplace(command.name, command).second;
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "zfhost: %s\n", text.c_str());
  return kExitFailure;
}

int UsageError(const char* command, const std::string& text) {
  std::fprintf(stderr, "zfhost: %s\n", text.c_str());
  auto it = command ? Commands().find(command) : Commands().end();
  if (it != Commands().end())
    std::fprintf(stderr, "usage: zfhost %s %s\n", it->second.name, it->second.synopsis);
  else
    std::fprintf(stderr, "try: zfhost --help\n");
  return kExitUsage;
}

int main(int argc, char** argv) {
  std::string plugin = ProgramFolder() + "Z32BMP.fio";
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      PrintUsage(stdout);
      return kExitOk;
    }
    if (!std::strcmp(argv[i], "--plugin")) {
      if (++i == argc) return UsageError(nullptr, "--plugin needs a file");
      plugin = argv[i];
      continue;
    }
    return UsageError(nullptr, std::string("unknown option ") + argv[i]);
  }
  if (i == argc) return UsageError(nullptr, "no command given");
  auto it = Commands().find(argv[i]);
  if (it == Commands().end()) return UsageError(nullptr, std::string("unknown command ") + argv[i]);

  Host host;
  ZmSetErrorSink(&PrintReport, &host);
  host.module = LoadLibraryA(plugin.c_str());
  if (host.module == nullptr)
    return Fail("cannot load " + plugin + " (error " + std::to_string(GetLastError()) + ")");
  if (const char* missing = ResolveExports(host.module, &host.fn))
    return Fail(plugin + " does not export " + missing);
  int status = it->second.run(host, argc - i, argv + i);
  if (status == kExitOk && host.reports > 0) status = kExitFailure;
  FreeLibrary(host.module);
  ZmSetErrorSink(nullptr, nullptr);
  return status;
}
