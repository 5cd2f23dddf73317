// zfhost: loads Z32BMP.fio as a host does and runs one job on it.
//   zfhost [--plugin FILE] [--max-pixels N] COMMAND [ARGS...]
#include <CLI/CLI.hpp>

#include <cstdio>
#include <map>
#include <new>
#include <sstream>
#include <string>

#include "checked.h"
#include "files.h"
#include "module_info.h"
#include "z32host.h"
#include "zfhost.h"

#ifndef Z32_VERSION
#define Z32_VERSION "0"
#endif

namespace {

constexpr int kWidth = 80;  // help text is wrapped to this many columns

GlobalOptions g_globals;
CLI::App* g_root = nullptr;  // for zfhost help COMMAND
std::string g_helpTopic;

std::map<std::string, Command>& Commands() {
  static std::map<std::string, Command> commands;  // sorted: the help lists them in order
  return commands;
}

// `text` wrapped to `width` columns, every line after the first indented by
// `indent` spaces (the first is the caller's). Paragraphs ('\n') are kept.
std::string Wrap(const std::string& text, size_t indent, size_t width, size_t firstColumn) {
  std::string out;
  size_t column = firstColumn;
  std::istringstream lines(text);
  std::string line;
  bool firstLine = true;
  while (std::getline(lines, line)) {
    if (!firstLine) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    }
    firstLine = false;
    std::istringstream words(line);
    std::string word;
    bool first = true;
    while (words >> word) {
      if (!first && column + 1 + word.size() > width) {
        out += "\n" + std::string(indent, ' ');
        column = indent;
      } else if (!first) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
      first = false;
    }
  }
  return out;
}

// "usage: zfhost CMD SYNOPSIS", wrapped to 80 columns.
std::string UsageLine(const Command& c) {
  const std::string first = std::string("usage: zfhost ") + c.name;
  return first + " " + Wrap(c.synopsis, first.size() + 1, kWidth, first.size() + 1) + "\n";
}

// Help in 80 columns: options in two columns with the descriptions wrapped,
// the usage line from the command's synopsis.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() {
    column_width(28);
    label("Positionals", "Arguments");
    label("Subcommands", "Commands");
  }

  // " VALUE" for an option that takes one: the type name alone, without the
  // checks' descriptions that the parser appends after a colon.
  std::string make_option_opts(const CLI::Option* opt) const override {
    if (opt->get_type_size() == 0) return "";
    const std::string name = opt->get_type_name();
    return " " + name.substr(0, name.find(':'));
  }
  std::string make_option(const CLI::Option* opt, bool positional) const override {
    return Row(make_option_name(opt, positional) + (positional ? "" : make_option_opts(opt)), make_option_desc(opt));
  }
  std::string make_subcommand(const CLI::App* sub) const override {
    return Row(sub->get_display_name(), sub->get_description());
  }
  std::string make_usage(const CLI::App* app, std::string name) const override {
    auto it = Commands().find(app->get_name());
    std::string synopsis = app->get_parent() == nullptr ? "[--plugin FILE] [--max-pixels N] COMMAND [ARGS...]"
                           : it != Commands().end()     ? it->second.synopsis
                                                        : "";
    std::string first = "usage: zfhost" + (app->get_parent() ? " " + app->get_name() : std::string());
    (void)name;
    // The usage line first, then what the command does.
    const std::string d = app->get_description();
    return first + " " + Wrap(synopsis, first.size() + 1, kWidth, first.size() + 1) + "\n\n" +
           (d.empty() ? "" : Wrap(d, 0, kWidth, 0) + "\n");
  }
  std::string make_description(const CLI::App*) const override { return ""; }
  std::string make_footer(const CLI::App* app) const override {
    const std::string f = app->get_footer();
    return f.empty() ? "" : Wrap(f, 0, kWidth, 0) + "\n";
  }

 private:
  std::string Row(const std::string& name, const std::string& description) const {
    const size_t column = get_column_width();
    std::string out = "  " + name;
    if (out.size() + 1 > column) {
      out += "\n" + std::string(column, ' ');
    } else {
      out += std::string(column - out.size(), ' ');
    }
    return out + Wrap(description, column, kWidth, column) + "\n";
  }
};

// The plug-in's error service: every report goes to standard error in the
// harness's format and is kept, so that the command ends with status 1 and can
// say what in the file caused it.
void __cdecl PrintReport(void* context, DWORD module, DWORD routine, DWORD location, DWORD messageId,
                         const char* text) {
  Host* host = static_cast<Host*>(context);
  ++host->reports;
  host->lastModule = module;
  host->lastRoutine = routine;
  host->lastLocation = location;
  host->lastMessage = messageId;
  std::fprintf(stderr, "zfhost: %lu/%lu/%lu %s\n", (unsigned long)module, (unsigned long)routine,
               (unsigned long)location, text);
}

std::string DefaultPlugin() { return ProgramFolder() + "Z32BMP.fio"; }

// Loads the plug-in and resolves its exports; a status.
int LoadPlugin(Host& host) {
  host.pluginPath = g_globals.plugin.empty() ? DefaultPlugin() : g_globals.plugin;
  host.module = LoadLibraryA(host.pluginPath.c_str());
  if (host.module == nullptr)
    return Fail(DisplayPath(host.pluginPath) + ": cannot load: " + WhyNotLoaded(host.pluginPath));
  if (const char* missing = ResolveExports(host.module, &host.fn)) {
    FreeLibrary(host.module);
    host.module = nullptr;
    return Fail(DisplayPath(host.pluginPath) + ": not the BMP plug-in: it does not export " + missing);
  }
  return kExitOk;
}

int PrintVersion() {
  std::printf("zfhost %s\n", Z32_VERSION);
  Host host;
  if (LoadPlugin(host) != kExitOk) return kExitFailure;
  const ModuleVersion v = ReadModuleVersion(host.module);
  std::printf("%s %s%s%s\n", DisplayPath(host.pluginPath).c_str(),
              v.fileVersion.empty() ? "(no version)" : v.fileVersion.c_str(), v.description.empty() ? "" : ", ",
              v.description.c_str());
  FreeLibrary(host.module);
  return kExitOk;
}

int Run(int argc, char** argv) {
  CLI::App app("Loads the BMP plug-in Z32BMP.fio as a host application does and runs one of its jobs.", "zfhost");
  g_root = &app;
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_help_flag("-h,--help", "print this help and exit");
  // "/x" is a path on both platforms, never an option (the parser's default
  // on Windows); the commands inherit this.
  app.allow_windows_style_options(false);
  app.add_option("--plugin", g_globals.plugin, "the plug-in to load (default: Z32BMP.fio beside zfhost)")
      ->type_name("FILE");
  app.add_option("--max-pixels", g_globals.maxPixels,
                 "refuse images of more pixels than this (default 268435456, 16384 x 16384; 0: no limit)")
      ->type_name("N");
  bool version = false;
  app.add_flag("--version", version, "print the versions of zfhost and the plug-in and exit");
  app.require_subcommand(0, 1);
  app.footer(
      "Run 'zfhost help COMMAND' or 'zfhost COMMAND --help' for a command's arguments.\n"
      "Exit status: 0 done, 1 the work failed (the plug-in's report, a file that cannot be read or written, a "
      "limit), 2 wrong usage. Documentation: docs/zfhost.md.");

  std::map<CLI::App*, const Command*> byApp;
  for (const auto& [name, command] : Commands()) {
    CLI::App* sub = app.add_subcommand(name, command.summary);
    sub->set_help_flag("-h,--help", "print this help and exit");
    sub->fallthrough();  // zfhost's own options may follow the command
    command.setup(*sub);
    byApp[sub] = &command;
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "zfhost: %s\n", e.what());
    const auto& subs = app.get_subcommands();
    if (!subs.empty()) {
      std::fputs(UsageLine(Commands().at(subs[0]->get_name())).c_str(), stderr);
      std::fprintf(stderr, "try: zfhost help %s\n", subs[0]->get_name().c_str());
    } else {
      std::fprintf(stderr, "try: zfhost --help\n");
    }
    return kExitUsage;
  }
  if (version) return PrintVersion();
  const auto& subs = app.get_subcommands();
  if (subs.empty()) return UsageError(nullptr, "no command given");
  const Command* command = byApp.at(subs[0]);

  if (!command->needsPlugin) {
    Host none;
    return command->run(none);
  }
  Host host;
  ZmSetErrorSink(&PrintReport, &host);
  int status = LoadPlugin(host);
  if (status == kExitOk) {
    status = command->run(host);
    if (status == kExitOk && host.reports > 0) status = kExitFailure;
    FreeLibrary(host.module);
  }
  ZmSetErrorSink(nullptr, nullptr);
  return status;
}

// zfhost help [COMMAND]: the help of zfhost or of one command.
int HelpCommand(Host&) {
  if (g_helpTopic.empty()) {
    std::fputs(g_root->help().c_str(), stdout);
    return kExitOk;
  }
  CLI::App* sub = nullptr;
  try {
    sub = g_root->get_subcommand(g_helpTopic);
  } catch (const CLI::OptionNotFound&) {
    return UsageError("help", "no command " + g_helpTopic);
  }
  std::fputs(sub->help().c_str(), stdout);
  return kExitOk;
}

void HelpSetup(CLI::App& c) { c.add_option("COMMAND", g_helpTopic, "the command to describe"); }

}  // namespace

ZFHOST_COMMAND(help, "help", "[COMMAND]", "print the help of zfhost or of one command", &HelpSetup, &HelpCommand,
               false);

bool RegisterCommand(const Command& command) { return Commands().emplace(command.name, command).second; }

const GlobalOptions& Globals() { return g_globals; }

int Fail(const std::string& text) {
  std::fprintf(stderr, "zfhost: %s\n", text.c_str());
  return kExitFailure;
}

int UsageError(const char* command, const std::string& text) {
  std::fprintf(stderr, "zfhost: %s\n", text.c_str());
  auto it = command ? Commands().find(command) : Commands().end();
  if (it != Commands().end()) {
    std::fputs(UsageLine(it->second).c_str(), stderr);
    std::fprintf(stderr, "try: zfhost help %s\n", it->second.name);
  } else {
    std::fprintf(stderr, "try: zfhost --help\n");
  }
  return kExitUsage;
}

int CheckPixelLimit(const std::string& what, uint64_t width, uint64_t height) {
  const uint64_t limit = g_globals.maxPixels;
  uint64_t pixels = 0;
  const bool fits = CheckedMul(width, height, &pixels);
  if (limit == 0 && fits) return kExitOk;
  if (fits && pixels <= limit) return kExitOk;
  return Fail(what + ": " + std::to_string(width) + " x " + std::to_string(height) +
              " pixels is more than zfhost holds (--max-pixels " + std::to_string(limit) +
              "); give a larger --max-pixels, or 0 for no limit, to read it anyway");
}

int main(int argc, char** argv) {
  ContinueOnFileSizeLimit();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory");
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
