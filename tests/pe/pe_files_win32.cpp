/*
 * Cuts the running program's own path after its last slash or backslash and appends the file name.
 */
#include <windows.h>

#include "pe_files.h"

std::string PeFilePath(const std::string& name) {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/") + 1) + name;
}

std::string PeFilesHint() { return "the Windows build's modules belong beside this program"; }
