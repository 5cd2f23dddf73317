// The save options' settings file as the host sees it: where it lives, what
// it says, and --settings FILE, which puts another file in its place for the
// plug-in's profile calls (the settings file is a bare name that the profile
// functions look for in the Windows directory: on Linux the platform layer's,
// see README; on Windows the system's).
#pragma once
#include <string>

#include "zfhost.h"

// From now on the plug-in's profile calls on its settings file go to `file`
// (made absolute). False with the reason when that cannot be arranged.
bool UseSettingsFile(Host& host, const std::string& file, std::string* error);

// The settings file's name as the plug-in gives it ("VANTOR32.INI").
std::string SettingsFileName(Host& host);
// Where the settings file is, for messages: the --settings file as given, or
// the file in the Windows directory.
std::string SettingsFileLocation(Host& host);
// The name to pass to the profile functions for the host's own reads.
std::string SettingsFileForProfileCalls(Host& host);

// A key of section "ZF_BMP" as the file holds it, or "" when absent.
std::string ReadSettingsKey(Host& host, const char* key);

// 0 when the settings file (SettingsFileLocation) is there and can be read;
// otherwise why not (ENOENT: there is none), and its keys' defaults stand.
int SettingsFileError(Host& host);

// The header kind and compression that the settings file asks for, as the
// write preparation reads them for a block that the host made: any nonzero
// value is yes; a missing file or key, the defaults. (The preparation takes
// run-length compression only for a Windows header and an image that has
// it.)
struct SaveChoice {
  bool windowsHeader = true, rle = false;
};
SaveChoice SettingsChoice(Host& host);
