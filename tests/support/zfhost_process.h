// zfhost from beside the test program, run as a process of its own, the same
// way on both platforms: what a script or a second host sees.
#pragma once
#include <string>
#include <vector>

struct ZfhostRun {
  int status = -1;  // the exit status; -1 when it could not be run or did not exit
  std::string out;  // standard output
  std::string err;  // standard error
};

// zfhost beside the test program (zfhost.exe on Windows); empty when it is
// not built there.
std::string ZfhostProgram();

// Runs zfhost with the arguments and waits for it. windowsDir, when given,
// is its Windows directory (Linux: ZPLAT_WINDIR; Windows has only the
// system's own).
ZfhostRun RunZfhost(const std::vector<std::string>& args, const std::string& windowsDir = {});
