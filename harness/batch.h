// Several inputs in one run (read and convert with -O DIR): each input's
// output in the folder, named after the input; one input that fails does
// not stop the others, and the status says whether any failed.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "zfhost.h"

// The outputs in `folder` for `inputs`: each input's name without its folder
// and extension, with `extension` (".png"). False with a usage mistake in
// *error: an input "-" (it has no name), or two inputs that would write the
// same output.
bool BatchOutputs(const std::string& folder, const std::vector<std::string>& inputs, const char* extension,
                  std::vector<std::string>* outputs, std::string* error);

// kExitOk when `folder` is a folder; else says why, kExitFailure.
int CheckOutputFolder(const std::string& folder);

// Runs `one(input, output)` for each pair, in order; the plug-in's reports
// during one count as its failure. With several inputs, a last line says how
// many failed. kExitOk when all went well, else kExitFailure.
int RunBatch(Host& host, const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
             const std::function<int(const std::string& input, const std::string& output)>& one);
