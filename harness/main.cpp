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
#include "manual.h"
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
bool g_manPage = false;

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

// The arguments of a command's usage line; zfhost's own for "".
std::string SynopsisOf(const std::string& command) {
  if (command.empty()) return "[--plugin FILE] [--max-pixels N] COMMAND [ARGS...]";
  auto it = Commands().find(command);
  return it != Commands().end() ? it->second.synopsis : "";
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
    const std::string name = OptionTypeName(opt);
    return name.empty() ? "" : " " + name;
  }
  std::string make_option(const CLI::Option* opt, bool positional) const override {
    return Row(make_option_name(opt, positional) + (positional ? "" : make_option_opts(opt)), make_option_desc(opt));
  }
  std::string make_subcommand(const CLI::App* sub) const override {
    return Row(sub->get_display_name(), sub->get_description());
  }
  std::string make_usage(const CLI::App* app, std::string name) const override {
    const std::string synopsis = SynopsisOf(app->get_parent() == nullptr ? "" : app->get_name());
    std::string first = "usage: zfhost" + (app->get_parent() ? " " + app->get_name() : std::string());
    (void)name;
    // The usage line first, then what the command does.
    const std::string d = app->get_description();
    return first + " " + Wrap(synopsis, first.size() + 1, kWidth, first.size() + 1) + "\n\n" +
           (d.empty() ? "" : Wrap(d, 0, kWidth, 0) + "\n");
  }
  // One blank line between parts, never two (a group the help hides leaves
  // the line that would have followed it).
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    std::string text = CLI::Formatter::make_help(app, name, mode);
    for (size_t at; (at = text.find("\n\n\n")) != std::string::npos;) text.erase(at, 1);
    return text;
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
  host->last = FailureSite{module, routine, location, messageId};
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
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& s) {
            const bool digits = !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
            return digits ? std::string() : "needs a count of pixels (0 for no limit), not " + s;
          },
          "N"));
  bool version = false;
  app.add_flag("--version", version, "print the versions of zfhost and the plug-in and exit");
  app.require_subcommand(0, 1);
  // The guide's place is worked out only when the help is printed.
  app.footer(std::function<std::string()>([] {
    return "Run 'zfhost help COMMAND' or 'zfhost COMMAND --help' for a command's arguments.\n"
           "Exit status: 0 done, 1 the work failed (the plug-in's report, a file that cannot be read or written, a "
           "limit), 2 wrong usage. " + GuideText();
  }));

  std::map<CLI::App*, const Command*> byApp;
  for (const auto& [name, command] : Commands()) {
    CLI::App* sub = app.add_subcommand(name, command.summary)->group("Commands");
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
    const auto& subs = app.get_subcommands();
    const std::vector<std::string> extra = app.remaining();
    if (subs.empty() && !extra.empty() && dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
      // The first word that is no option of zfhost names the command.
      std::string names;
      for (const auto& [name, command] : Commands()) names += (names.empty() ? "" : ", ") + name;
      std::fprintf(stderr, "zfhost: unknown command %s\nthe commands are: %s\ntry: zfhost --help\n",
                   extra[0].c_str(), names.c_str());
      return kExitUsage;
    }
    std::fprintf(stderr, "zfhost: %s\n", e.what());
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
  if (g_manPage) {
    if (!g_helpTopic.empty()) return UsageError("help", "--man is the page of zfhost and every command: no COMMAND");
    std::fputs(ManPage(*g_root, &SynopsisOf, Z32_VERSION).c_str(), stdout);
    return kExitOk;
  }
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

void HelpSetup(CLI::App& c) {
  c.add_option("COMMAND", g_helpTopic, "the command to describe");
  c.add_flag("--man", g_manPage, "print the manual page of zfhost and every command (roff, as man reads it)");
}

}  // namespace

ZFHOST_COMMAND(help, "help", "[COMMAND] [--man]", "print the help of zfhost or of one command", &HelpSetup, &HelpCommand,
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
