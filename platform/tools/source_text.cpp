/*
 * Builds the SourceError messages that end a run and supplies the byte-wise case, path and file
 * helpers.
 */
#include "source_text.h"

#include <fstream>
#include <sstream>

namespace rcconv {

void fail(const std::string& file, int line, const std::string& message) {
  throw SourceError(file + ":" + std::to_string(line) + ": error: " + message);
}

void failUnreadable(const std::string& file) { throw SourceError(file + ": error: cannot read the file"); }

std::string upper(std::string s) {
  // Changes ASCII letters only, independent of the locale, so the bytes of multi-byte characters
  // stay as they are.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
  return s;
}

std::string dirOf(const std::string& path) {
  // Accepts both separators, since scripts may carry Windows paths.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool readFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *text = ss.str();
  return true;
}

}  // namespace rcconv
