// What every piece of rcconv shares: errors that name the file and line, and
// the few text helpers the resource language needs (it is case-blind).
#pragma once
#include <functional>
#include <stdexcept>
#include <string>

namespace rcconv {

// An error in an input file; what() is "FILE:LINE: error: MESSAGE".
struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& file, int line, const std::string& message);
// "FILE: error: cannot read the file"
[[noreturn]] void failUnreadable(const std::string& file);

std::string upper(std::string s);
// The folder part of a path, "." when it has none.
std::string dirOf(const std::string& path);

// Reads a whole file; false when it cannot be read. The preprocessor takes
// one of these so that its tests can give it files from memory.
using FileReader = std::function<bool(const std::string& path, std::string* text)>;
bool readFile(const std::string& path, std::string* text);

}  // namespace rcconv
