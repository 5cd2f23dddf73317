// The module's dialog templates and load failures as the Linux layer gives
// them: the module descriptor's tables, and the dynamic loader's message.
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>

#include "files.h"
#include "module_info.h"
#include "zplat.h"
#include "zplat_module.h"

std::vector<DialogControl> ReadDialogControls(HMODULE module, int id) {
  std::vector<DialogControl> out;
  const ZplatModule* m = zplat_module_of(module);
  if (m == nullptr) return out;
  for (uint32_t d = 0; d < m->dialogCount; ++d) {
    const ZplatDialog& dialog = m->dialogs[d];
    if ((int)dialog.id != id) continue;
    for (uint32_t i = 0; i < dialog.itemCount; ++i)
      out.push_back(
          {dialog.items[i].id, dialog.items[i].windowClass, dialog.items[i].text ? dialog.items[i].text : ""});
  }
  return out;
}

std::string DisplayPath(const std::string& path) {
  char unix[4096];
  if (zplat_to_unix_path(path.c_str(), unix, sizeof unix) > 0) return unix;
  return path;
}

std::string WhyNotLoaded(const std::string& path) {
  const std::string unix = DisplayPath(path);
  struct stat st {};
  if (stat(unix.c_str(), &st) != 0) return SystemReason(errno);
  if (S_ISDIR(st.st_mode)) return SystemReason(EISDIR);
  // The dynamic loader's own words, when it is what refuses the file.
  if (void* h = dlopen(unix.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    const bool ours = dlsym(h, ZPLAT_MODULE_SYMBOL) != nullptr;
    dlclose(h);
    return ours ? "its entry point refused to start"
                : "it is a shared library, but not a module of this host "
                  "(no module tables)";
  }
  const char* e = dlerror();
  return e ? e : "the dynamic loader refused it";
}
