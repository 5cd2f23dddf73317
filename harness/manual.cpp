/*
 * Builds the roff manual page from the running command-line parser and works out where the user's
 * guide lies. ManPage goes through the commands twice, first for their synopses and then for their
 * descriptions and options, passing names and descriptions through Roff or Escaped so that roff
 * prints them literally. Font and request codes are added outside those two, which would escape
 * them as well. GuideText looks at the disk on each call.
 */
#include "manual.h"

#include <CLI/CLI.hpp>

#include <sstream>

#include "module_info.h"
#include "plugin_loader.h"
#include "system.h"

namespace {

constexpr const char* kGuideInstalled = "share/doc/z32bmp/docs/zfhost.md";

// Text inside a roff line: backslashes and dashes escaped.
std::string Escaped(const std::string& text) {
  std::string out;
  // One pass over the input, so the added backslashes are not escaped again: "--man" becomes
  // "\-\-man".
  for (char c : text) out += c == '\\' ? std::string("\\e") : c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// Text as roff lines: escaped, and a leading dot or quote kept from being
// read as a request.
std::string Roff(const std::string& text) {
  std::string lines;
  std::istringstream in(Escaped(text));
  for (std::string line; std::getline(in, line);) {
    // Has to follow the escaping, which would turn this "\&" into "\e&".
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line = "\\&" + line;
    lines += line + "\n";
  }
  return lines;
}

// One .TP entry per argument and option the help shows.
void Options(std::ostringstream& out, const CLI::App& app) {
  for (const CLI::Option* opt : app.get_options()) {
    if (opt->get_group().empty()) continue;  // hidden from the help too
    // An option with both a positional name and a dashed one is listed under its dashed names.
    const bool positional = opt->get_positional() && !opt->nonpositional();
    out << ".TP\n";
    if (positional) {
      out << "\\fI" << Escaped(opt->get_name(true, false)) << "\\fR\n";
    } else {
      const std::string type = OptionTypeName(opt);
      out << "\\fB" << Escaped(opt->get_name(false, true)) << "\\fR" << (type.empty() ? "" : " \\fI" + Escaped(type) + "\\fR")
          << "\n";
    }
    out << Roff(opt->get_description());
  }
}

}  // namespace

std::string OptionTypeName(const CLI::Option* opt) {
  if (opt->get_type_size() == 0) return "";
  const std::string name = opt->get_type_name();
  // Without a colon find gives npos and the whole name is kept; "N:N" gives "N".
  return name.substr(0, name.find(':'));
}

std::string GuideText() {
  // The program's folder, DOS-formed on Linux, as the user writes paths.
  std::string folder = DisplayPath(ProgramFolder());
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  // The trailing separators must be gone by now: "/opt/z/bin" gives "/opt/z/" as the base, while
  // "/opt/z/bin/" would give the program's own folder.
  const size_t up = folder.find_last_of("/\\");
  if (up != std::string::npos) {
    const std::string installed = folder.substr(0, up + 1) + kGuideInstalled;
    sys::FileStat st;
    if (sys::Stat(installed, &st) == 0 && !st.directory) return "The guide: " + installed + " (and man zfhost).";
  }
  return std::string("The guide: docs/zfhost.md in the source, ") + kGuideInstalled +
         " where installed (and man zfhost).";
}

std::string ManPage(const CLI::App& root, const std::function<std::string(const std::string&)>& synopsisOf,
                    const std::string& version) {
  std::ostringstream out;
  out << ".TH ZFHOST 1 \"\" \"zfhost " << version << "\" \"User Commands\"\n";
  out << ".SH NAME\nzfhost \\- the host harness of the BMP plug-in Z32BMP.fio\n";
  out << ".SH SYNOPSIS\n";
  out << ".B zfhost\n" << Roff(synopsisOf(""));
  // The filter accepts everything, so this lists every defined command; the call without a filter
  // gives just those parsed in this run.
  std::vector<const CLI::App*> commands = root.get_subcommands([](const CLI::App*) { return true; });
  for (const CLI::App* c : commands) {
    out << ".br\n\\fBzfhost " << Escaped(c->get_name()) << "\\fR " << Roff(synopsisOf(c->get_name()));
  }
  out << ".SH DESCRIPTION\n" << Roff(root.get_description());
  std::istringstream footer(root.get_footer());
  for (std::string line; std::getline(footer, line);) out << ".PP\n" << Roff(line);
  out << ".SH OPTIONS\n";
  Options(out, root);
  out << ".SH COMMANDS\n";
  for (const CLI::App* c : commands) {
    out << ".SS " << Roff(c->get_name());
    out << Roff(c->get_description());
    out << ".PP\n\\fBzfhost " << Escaped(c->get_name()) << "\\fR " << Roff(synopsisOf(c->get_name()));
    Options(out, *c);
  }
  out << ".SH SEE ALSO\n" << Roff(GuideText());
  return out.str();
}
