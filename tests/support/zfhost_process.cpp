/*
 * Runs zfhost as a separate process, sending its two output streams to temporary files that are
 * read back and deleted afterwards.
 */
#include "zfhost_process.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bmp_builder.h"  // TempPath
#include "platform_facts.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::error_code ec;
  // With ec, a failed delete is ignored instead of throwing.
  std::filesystem::remove(path, ec);
  return text;
}

}  // namespace

std::string ZfhostProgram() { return ProgramBesideTests("zfhost"); }

ZfhostRun RunZfhost(const std::vector<std::string>& args, const std::string& windowsDir) {
  ZfhostRun run;
  const std::string program = ZfhostProgram();
  // Without a program, status stays -1 and both texts stay empty.
  if (program.empty()) return run;
  const std::string outPath = TempPath(".out"), errPath = TempPath(".err");
  run.status = RunProgram(program, args, windowsDir, outPath, errPath);
  run.out = Slurp(outPath);
  run.err = Slurp(errPath);
  return run;
}
