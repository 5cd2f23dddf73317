// rcconv: turns a module's resource script (.rc) and module definition (.def)
// into what the Linux platform layer needs to treat an ELF shared object as a
// Windows module: a C++ source with the module descriptor (exports by name and
// ordinal, string table, dialog templates, version block, entry point) and a
// linker version script that exports only the module's names.
//
// It reads the part of the resource language that hand-written scripts use:
// #include / #define / #if(def)... of numeric identifiers, LANGUAGE,
// STRINGTABLE, DIALOG and DIALOGEX with their controls, and VERSIONINFO.
// Anything else is an error naming the file and line.
//
// The pieces: preprocessor.h, resource_script.h, module_definition.h and
// module_writer.h; this file only reads the command line and writes files.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "module_definition.h"
#include "module_writer.h"
#include "preprocessor.h"
#include "resource_script.h"
#include "source_text.h"

namespace {

const char kUsage[] =
    "usage: rcconv [--rc FILE.rc] [--def FILE.def] [-I DIR]... [--entry SYMBOL | --no-entry]\n"
    "              --out FILE.cpp [--map FILE.map] [--depfile FILE.d]\n";

const char kHelp[] =
    "\n"
    "Writes the module descriptor of a Linux module (a C++ source) from its\n"
    "resource script and module definition.\n"
    "\n"
    "  --rc FILE.rc       the resource script (strings, dialogs, version block)\n"
    "  --def FILE.def     the module definition (library name, exports)\n"
    "  -I DIR             a folder to look for included files in (after the\n"
    "                     script's own folder); may be repeated\n"
    "  --entry SYMBOL     the module's entry point (default: its DllMain if it\n"
    "                     has one)\n"
    "  --no-entry         no entry point\n"
    "  --out FILE.cpp     the module descriptor to write\n"
    "  --map FILE.map     also write the linker version script of the exports\n"
    "  --depfile FILE.d   also write the files read, as a make rule\n"
    "  --help             show this text\n"
    "\n"
    "Files whose contents would not change are left untouched. Errors name the\n"
    "file and line; the exit status is 1 for them and 2 for wrong usage.\n";

int usage() {
  fputs(kUsage, stderr);
  return 2;
}

// Writes the file only when its contents change, so that what depends on
// it is not rebuilt for nothing.
bool writeIfChanged(const std::string& path, const std::string& text) {
  std::string old;
  if (rcconv::readFile(path, &old) && old == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return (bool)out;
}

bool write(const std::string& path, const std::string& text) {
  if (writeIfChanged(path, text)) return true;
  fprintf(stderr, "rcconv: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string rc, def, out, map, depfile;
  rcconv::EntryPoint entry;
  std::vector<std::string> includes;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* dst) {
      if (i + 1 >= argc) return false;
      *dst = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--help" || a == "-h") {
      printf("%s%s", kUsage, kHelp);
      return 0;
    } else if (a == "--rc") ok = value(&rc);
    else if (a == "--def") ok = value(&def);
    else if (a == "--out") ok = value(&out);
    else if (a == "--map") ok = value(&map);
    else if (a == "--depfile") ok = value(&depfile);
    else if (a == "--entry") ok = value(&entry.symbol);
    else if (a == "--no-entry") entry.none = true;
    else if (a == "-I") {
      std::string d;
      ok = value(&d);
      includes.push_back(d);
    } else if (a.rfind("-I", 0) == 0) includes.push_back(a.substr(2));
    else ok = false;
    if (!ok) return usage();
  }
  if (out.empty()) return usage();
  try {
    rcconv::Resources res;
    std::vector<std::string> deps;
    if (!rc.empty()) {
      rcconv::Preprocessed pp = rcconv::preprocess(rc, includes);
      res = rcconv::parseScript(pp.tokens);
      deps = pp.filesRead;
    }
    rcconv::ModuleDef m;
    if (!def.empty()) {
      std::string text;
      if (!rcconv::readFile(def, &text)) rcconv::failUnreadable(def);
      m = rcconv::parseModuleDefinition(text, def);
      deps.push_back(def);
    }
    if (!write(out, rcconv::moduleDescriptor(res, m, rc, def, entry))) return 1;
    if (!map.empty() && !write(map, rcconv::exportVersionScript(m))) return 1;
    if (!depfile.empty() && !write(depfile, rcconv::dependencyRule(out, deps))) return 1;
  } catch (const rcconv::SourceError& e) {
    fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
