/*
 * Takes the commands' inputs and outputs by name and hides the special cases behind a plain path.
 * Opening an input copies standard input to a temporary file when the name is "-", then stats the
 * file and reads its first bytes. An output goes through Create, the caller's writing to path(),
 * and Commit; until Commit succeeds, the destructor removes the temporary file. Both sides get
 * their temporary names from one process-wide counter.
 */
#include "files.h"

#include <errno.h>

#include <cstdio>
#include <cstring>

#include "system.h"

namespace {

// Goes up on every attempt and is never reset, so a name that was refused is not tried twice.
int g_tempCount = 0;

// Keeps the separator so that a file name can be appended directly: "a/b.bmp" gives "a/", and
// "b.bmp" gives "", the current folder.
std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new, empty file in `folder` whose name starts with `stem`; false with the
// reason.
bool MakeTemp(const std::string& folder, const std::string& stem, std::string* path, int* error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *path =
        folder + stem + ".zfhost-" + std::to_string(sys::ProcessId()) + "-" + std::to_string(++g_tempCount) + ".tmp";
    *error = sys::CreateNew(*path);
    if (*error == 0) return true;
    // Only a name already taken is worth another number; other errors would come back each time.
    if (*error != EEXIST) break;
  }
  // The owners delete whatever this path names, so it must not keep the name of a file that was
  // not created here.
  path->clear();
  return false;
}

bool CopyStream(FILE* from, FILE* to) {
  static char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0)
    if (std::fwrite(buffer, 1, n, to) != n) return false;
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  return !std::ferror(from);
}

}  // namespace

std::string SystemReason(int error) { return std::strerror(error); }

InputFile::~InputFile() {
  if (!spool_.empty()) std::remove(spool_.c_str());
}

bool InputFile::Open(const std::string& argument, std::string* error) {
  if (argument == "-") {
    name_ = "standard input";
    int err = 0;
    if (!MakeTemp(sys::TempFolder(), "stdin", &spool_, &err)) {
      *error = name_ + ": cannot make a temporary copy: " + SystemReason(err);
      return false;
    }
    FILE* out = std::fopen(spool_.c_str(), "wb");
    const bool copied = out && CopyStream(stdin, out);
    const int copyError = errno;
    // fclose runs even after a failed copy, and its result counts because buffered bytes may reach
    // the disk only here.
    if (out == nullptr || std::fclose(out) != 0 || !copied) {
      *error = name_ + ": cannot make a temporary copy: " + SystemReason(copyError);
      return false;
    }
    path_ = spool_;
  } else {
    name_ = argument;
    path_ = argument;
  }
  sys::FileStat st;
  if (const int err = sys::Stat(path_, &st)) {
    *error = name_ + ": " + SystemReason(err);
    return false;
  }
  if (st.directory) {
    *error = name_ + ": " + SystemReason(EISDIR);
    return false;
  }
  FILE* f = std::fopen(path_.c_str(), "rb");
  if (f == nullptr) {
    *error = name_ + ": " + SystemReason(errno);
    return false;
  }
  unsigned char head[8] = {};
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  png_ = n == sizeof head && std::memcmp(head, kPng, sizeof kPng) == 0;
  size_ = st.size;
  return true;
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (!temp_.empty()) std::remove(temp_.c_str());
  // Makes a second Discard, or the destructor after it, do nothing.
  temp_.clear();
}

bool OutputFile::Create(const std::string& target, std::string* error) {
  stdout_ = target == "-";
  name_ = stdout_ ? "standard output" : target;
  target_ = target;
  std::string folder, stem;
  if (stdout_) {
    folder = sys::TempFolder();
    stem = "stdout";
  } else {
    // Write through a symbolic link: the file it names is the one replaced.
    target_ = sys::WriteTarget(target);
    sys::FileStat st;
    if (sys::Stat(target_, &st) == 0 && st.directory) {
      *error = name_ + ": " + SystemReason(EISDIR);
      return false;
    }
    // A file that may not be written is not replaced either.
    if (const int err = sys::WriteDenied(target_)) {
      *error = name_ + ": cannot write: " + SystemReason(err);
      return false;
    }
    // Staying in the target's folder keeps the final rename within one file system. "out/pic.bmp"
    // is staged as "out/.pic.bmp.zfhost-PID-N.tmp".
    folder = Folder(target_);
    stem = "." + BaseName(target_);
  }
  int err = 0;
  if (!MakeTemp(folder, stem, &temp_, &err)) {
    *error = name_ + ": cannot create: " + SystemReason(err);
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (temp_.empty()) {
    *error = name_ + ": nothing to put in place";
    return false;
  }
  if (stdout_) {
    FILE* in = std::fopen(temp_.c_str(), "rb");
    const bool copied = in && CopyStream(in, stdout) && std::fflush(stdout) == 0;
    const int err = errno;
    if (in) std::fclose(in);
    Discard();
    if (!copied) *error = name_ + ": " + SystemReason(err);
    return copied;
  }
  if (const int err = sys::Replace(temp_, target_)) {
    Discard();
    *error = name_ + ": cannot replace: " + SystemReason(err);
    return false;
  }
  // The temporary name no longer exists after the rename; forgetting it leaves the destructor
  // nothing to remove.
  temp_.clear();
  return true;
}
