// Small inputs for the converter's pieces: scripts and headers held in
// memory, read through the preprocessor's file reader.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "preprocessor.h"
#include "resource_script.h"

namespace rcconv_test {

using Files = std::map<std::string, std::string>;

inline rcconv::FileReader ReaderOf(const Files& files) {
  return [&files](const std::string& path, std::string* text) {
    auto f = files.find(path);
    if (f == files.end()) return false;
    *text = f->second;
    return true;
  };
}

// The tokens of a script "main.rc" (with the files it may include).
inline rcconv::Preprocessed Preprocess(const Files& files, const std::vector<std::string>& includeDirs = {}) {
  return rcconv::preprocess("main.rc", includeDirs, ReaderOf(files));
}

inline rcconv::Resources Parse(const std::string& script) {
  return rcconv::parseScript(Preprocess({{"main.rc", script}}).tokens);
}

// A case of a table test: an input, and the lines that describe what the
// piece makes of it, or the error alone.
struct LinesCase {
  const char* what;
  const char* input;
  std::vector<std::string> lines;
};

// What f describes, or the text of the SourceError it throws.
template <class F>
std::vector<std::string> LinesOrError(F&& f) {
  try {
    return f();
  } catch (const rcconv::SourceError& e) {
    return {e.what()};
  }
}

// Runs f and gives the SourceError's text, or "" when there was none.
template <class F>
std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const rcconv::SourceError& e) {
    return e.what();
  }
  return "";
}

}  // namespace rcconv_test
