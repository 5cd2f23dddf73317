/*
 * Keeps one process-wide redirect from the plug-in's bare settings name to a file the user chose,
 * and answers the host's own questions about those settings. UseSettingsFile sets the redirect,
 * and an empty g_redirect means that none is in force. The host's reads pass the redirected path
 * themselves, while the plug-in's calls have their file name swapped in RedirectSettingsFile.
 */
#include "settings.h"

#include <errno.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "module_info.h"
#include "resource.h"       // the plug-in's string with the file name
#include "save_settings.h"  // the section, the keys and their defaults
#include "settings_redirect.h"
#include "system.h"

namespace {

// The redirect: the bare name the plug-in uses, and the file it stands for.
std::string g_bareName;
std::string g_redirect;
std::string g_given;  // --settings as the user wrote it, for messages

// Case is ignored, so "vantor32.ini" matches "VANTOR32.INI"; a name with a folder in front differs
// in length and passes through unchanged.
bool IsSettingsName(const char* file) {
  if (file == nullptr || g_redirect.empty()) return false;
  const size_t n = g_bareName.size();
  if (std::strlen(file) != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper((unsigned char)file[i]) != std::toupper((unsigned char)g_bareName[i])) return false;
  return true;
}

}  // namespace

const char* RedirectSettingsFile(const char* file) { return IsSettingsName(file) ? g_redirect.c_str() : file; }

bool UseSettingsFile(Host& host, const std::string& file, std::string* error) {
  g_bareName = SettingsFileName(host);
  g_redirect = sys::AbsolutePath(file);
  g_given = file;
  if (!RouteProfileCalls(host.module)) {
    // An empty redirect turns matching off again, so later reads go back to the plug-in's own
    // name.
    g_redirect.clear();
    *error = DisplayPath(host.pluginPath) + ": its profile calls cannot be redirected to " + file;
    return false;
  }
  return true;
}

std::string SettingsFileName(Host& host) {
  char name[MAX_PATH] = "";
  if (host.module == nullptr || LoadStringA(host.module, IDS_SETTINGS_FILE, name, sizeof name) <= 0)
    return "VANTOR32.INI";
  return name;
}

std::string SettingsFileForProfileCalls(Host& host) { return g_redirect.empty() ? SettingsFileName(host) : g_redirect; }

std::string SettingsFileLocation(Host& host) {
  if (!g_redirect.empty()) return g_given;
  char folder[MAX_PATH] = "";
  const UINT n = GetWindowsDirectoryA(folder, sizeof folder);
  // A result of the buffer's size or more is the length needed, not a path, so the bare name is
  // returned.
  if (n == 0 || n >= sizeof folder) return SettingsFileName(host);
  return DisplayPath(std::string(folder) + "\\" + SettingsFileName(host));
}

std::string ReadSettingsKey(Host& host, const char* key) {
  // Holds 63 characters and the terminator; a longer value comes back cut.
  char value[64] = "";
  GetPrivateProfileStringA(BMP_SETTINGS_SECTION, key, "", value, sizeof value,
                           SettingsFileForProfileCalls(host).c_str());
  return value;
}

int SettingsFileError(Host& host) {
  const std::string file = SettingsFileLocation(host);
  sys::FileStat st;
  if (const int err = sys::Stat(file, &st)) return err;
  // Tested before the open, because fopen for reading can succeed on a folder on Linux.
  if (st.directory) return EISDIR;
  FILE* f = std::fopen(file.c_str(), "rb");
  if (f == nullptr) return errno;
  std::fclose(f);
  return 0;
}

SaveChoice SettingsChoice(Host& host) {
  const std::string file = SettingsFileForProfileCalls(host);
  SaveChoice c;
  c.windowsHeader =
      GetPrivateProfileIntA(BMP_SETTINGS_SECTION, BMP_KEY_WINDOWS, kDefaultWindowsBmp, file.c_str()) != 0;
  c.rle = GetPrivateProfileIntA(BMP_SETTINGS_SECTION, BMP_KEY_RLE, kDefaultRleCompress, file.c_str()) != 0;
  return c;
}
