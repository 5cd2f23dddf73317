// The module-definition parser: LIBRARY (or NAME) and EXPORTS, each export
// "name[=internal] [@ordinal] [NONAME] [DATA|CONSTANT] [PRIVATE]". The
// decoration of __stdcall symbols ("name@8") is dropped: it is a Windows
// matter. Exports without an ordinal take the lowest free ones from the
// lowest given ordinal (or 1) up.
#pragma once
#include <string>
#include <vector>

namespace rcconv {

struct Export {
  std::string name;    // exported name
  std::string symbol;  // C symbol it stands for
  int ordinal = -1;
  bool noname = false;
  bool data = false;
  int line = 0;
};

struct ModuleDef {
  std::string library;
  std::vector<Export> exports;
};

// text: the definition's contents; path names it in errors (SourceError).
ModuleDef parseModuleDefinition(const std::string& text, const std::string& path);

}  // namespace rcconv
