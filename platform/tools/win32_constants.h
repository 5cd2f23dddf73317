// The constants of the Windows headers that resource scripts name (window,
// dialog and control styles, command IDs, version flags, languages). The
// converter does not read the system headers: #include <...> gives these.
#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace rcconv {

const std::map<std::string, int64_t>& win32Constants();

}  // namespace rcconv
