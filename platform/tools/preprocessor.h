// The preprocessor of resource scripts: #include, #define and #undef of plain
// macros, #if / #ifdef / #ifndef / #elif / #else / #endif, comments and line
// continuations, then the script's tokens with macros expanded and string
// literals decoded (adjacent literals on one line joined).
//
// Included headers (.h, .hpp, .hh, .c, .cpp) give only their directives, as
// the resource compiler reads them; #include <...> gives nothing (the Windows
// constants are built in). RC_INVOKED and _WIN32 are defined.
#pragma once
#include <string>
#include <vector>

#include "source_text.h"
#include "tokens.h"

namespace rcconv {

struct Preprocessed {
  std::vector<Token> tokens;           // ends with an End token
  std::vector<std::string> filesRead;  // the script, then each file it included
};

// Throws SourceError naming the file and line of the first error.
Preprocessed preprocess(const std::string& path, const std::vector<std::string>& includeDirs,
                        const FileReader& read = readFile);

}  // namespace rcconv
