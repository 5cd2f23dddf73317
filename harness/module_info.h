// What the harness reads from a loaded module besides its exports: the
// version resource, the controls of a dialog template, and why a module
// would not load, each the platform's own way (the PE resources and the
// system's message on Windows; the module descriptor and the dynamic
// loader's message on Linux).
#pragma once
#include <string>
#include <vector>

#include "zwin.h"

struct ModuleVersion {
  std::string fileVersion;  // "3.0.0.0", empty when the module has none
  std::string description;  // FileDescription
};
ModuleVersion ReadModuleVersion(HMODULE module);

struct DialogControl {
  int id = 0;
  std::string kind;   // "BUTTON", "STATIC", "EDIT"
  std::string label;  // the text of the template, '&' kept
};
// The controls of dialog template `id` in the module, in template order;
// empty when there is no such template.
std::vector<DialogControl> ReadDialogControls(HMODULE module, int id);

// The reason, in the platform's words, why LoadLibraryA failed for `path`
// (called right after the failure).
std::string WhyNotLoaded(const std::string& path);
// A path as a user of this platform writes it (Unix form on Linux, where the
// layer hands out DOS-form paths).
std::string DisplayPath(const std::string& path);
