/*
 * Builds the path from the Z32_WIN32_BIN folder; an unset or empty variable gives an empty path.
 */
#include <cstdlib>

#include "pe_files.h"

std::string PeFilePath(const std::string& name) {
  const char* env = std::getenv("Z32_WIN32_BIN");
  return env && *env ? std::string(env) + "/" + name : std::string();
}

std::string PeFilesHint() {
  return "set Z32_WIN32_BIN to the Windows build's bin folder (scripts/test-windows.sh runs this program so)";
}
