// The writers: what the Linux build makes of a module's resources and
// module definition. The module descriptor is a C++ source that defines the
// module's ZplatModule (platform/include/zplat_module.h): its exports by
// ordinal and name, strings, dialog templates, version block and entry
// point. The version script lets the linker export the module's own names
// and the descriptor, nothing else. The dependency rule names the files the
// descriptor was made from, for the build tool.
#pragma once
#include <string>
#include <vector>

#include "module_definition.h"
#include "resource_script.h"

namespace rcconv {

// The module's entry point: by default the module's own DllMain when it has
// one (a weak reference), else the named function, or none at all.
struct EntryPoint {
  bool none = false;
  std::string symbol;
};

// rcPath and defPath only name the sources in the header comment (empty:
// there was none).
std::string moduleDescriptor(const Resources& resources, const ModuleDef& definition, const std::string& rcPath,
                             const std::string& defPath, const EntryPoint& entry);
std::string exportVersionScript(const ModuleDef& definition);
// "TARGET: PREREQUISITE...", escaped for make and ninja.
std::string dependencyRule(const std::string& target, const std::vector<std::string>& prerequisites);

}  // namespace rcconv
