/*
 * Names the outputs of a many-file run, checks the folder and runs the job over the files.
 * BatchOutputs works on names alone and touches no file, so a clash can stop the run before
 * anything is written. RunBatch pairs the two lists by index, so they must have the same length
 * and order.
 */
#include "batch.h"

#include <errno.h>

#include <cstdio>
#include <map>

#include "files.h"
#include "system.h"

bool BatchOutputs(const std::string& folder, const std::vector<std::string>& inputs, const char* extension,
                  std::vector<std::string>* outputs, std::string* error) {
  std::string dir = folder;
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  std::map<std::string, std::string> seen;
  outputs->clear();
  for (const std::string& in : inputs) {
    if (in == "-") {
      *error = "-O DIR names each output after its input, and - has no name: give standard input with -o";
      return false;
    }
    const size_t slash = in.find_last_of("/\\");
    std::string stem = slash == std::string::npos ? in : in.substr(slash + 1);
    const size_t dot = stem.rfind('.');
    // A dot in first place belongs to the name: .photo stays .photo, while a.b.png becomes a.b.
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    const std::string out = dir + stem + extension;
    // On a clash emplace keeps the earlier entry, so it->second is the first input: x/a.png and
    // y/a.bmp both give DIR/a.bmp.
    auto [it, fresh] = seen.emplace(out, in);
    if (!fresh) {
      *error = in + " and " + it->second + " would both write " + out;
      return false;
    }
    outputs->push_back(out);
  }
  return true;
}

int CheckOutputFolder(const std::string& folder) {
  sys::FileStat st;
  if (const int err = sys::Stat(folder, &st)) return Fail(folder + ": " + SystemReason(err));
  if (!st.directory) return Fail(folder + ": " + SystemReason(ENOTDIR));
  return kExitOk;
}

int RunBatch(Host& host, const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
             const std::function<int(const std::string&, const std::string&)>& one) {
  size_t failed = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // A job can return kExitOk although the plug-in reported something, so the count is compared
    // too.
    const int reportsBefore = host.reports;
    const int status = one(inputs[i], outputs[i]);
    if (status != kExitOk || host.reports != reportsBefore) ++failed;
  }
  // The reports have been counted per file: they fail the run once, here.
  if (inputs.size() > 1 && failed > 0)
    std::fprintf(stderr, "zfhost: %zu of %zu files failed\n", failed, inputs.size());
  return failed == 0 ? kExitOk : kExitFailure;
}
