#include <cstdlib>

#include "pe_files.h"

std::string PeFilePath(const std::string& name) {
  // The Windows step points this at its own build folder.
  const char* env = std::getenv("Z32_WIN32_DLL");
  const std::string s = env && *env ? env : Z32_WIN32_DLL;
  return s.substr(0, s.find_last_of("\\/") + 1) + name;
}

bool WindowsBuildMayBeAbsent() { return true; }
