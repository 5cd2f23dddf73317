/*
 * Moves bytes between the names given on a command line and regular files that can be opened by
 * name and sought. InputFile::Open checks its argument and copies a stream to a spool file, whose
 * path then stands in for the argument. For outputs, Create chooses where the spool goes, the
 * caller writes to path(), and Commit copies the spool to a stream or places it over the target.
 * Both destructors drop the spool. A small fixed table holds names of temporary files for a walk
 * that hands them to a callback.
 */
#include "files.h"

#include <errno.h>

#include <cstdio>
#include <cstring>

namespace {

// The slash stays on, so that a file name can be appended directly: "out/a.png" gives "out/", and
// a bare "a.png" gives the empty string.
std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies the whole stream; 0 or the error number of the failing side.
int CopyStream(FILE* from, FILE* to) {
  static char buffer[1 << 16];
  size_t n;
  // Cleared first, so that a number left by an earlier call is not reported for this copy; a
  // failure that sets none becomes EIO.
  errno = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0)
    if (std::fwrite(buffer, 1, n, to) != n) return errno ? errno : EIO;
  if (std::ferror(from)) return errno ? errno : EIO;
  // Buffered bytes can still fail to go out here. For standard output, which Commit does not
  // close, this is where such an error shows.
  return std::fflush(to) == 0 ? 0 : (errno ? errno : EIO);
}

constexpr int kTempSlots = 8;
constexpr size_t kTempNameBytes = 4096;
char g_tempNames[kTempSlots][kTempNameBytes];
volatile int g_tempUsed[kTempSlots];

}  // namespace

namespace sys {

void RememberTemp(const std::string& name) {
  static bool watching = false;
  if (!watching) {
    watching = true;
    WatchInterrupts();
  }
  // The terminator has to fit too, so 4095 characters is the longest name kept. A longer one, or a
  // name that finds all eight slots taken, is passed over without a word.
  if (name.size() >= kTempNameBytes) return;
  for (int i = 0; i < kTempSlots; ++i) {
    if (g_tempUsed[i]) continue;
    std::memcpy(g_tempNames[i], name.c_str(), name.size() + 1);
    g_tempUsed[i] = 1;
    return;
  }
}

void ForgetTemp(const std::string& name) {
  for (int i = 0; i < kTempSlots; ++i)
    if (g_tempUsed[i] && name == g_tempNames[i]) g_tempUsed[i] = 0;
}

void ForEachRememberedTemp(void (*remove)(const char* name)) {
  for (int i = 0; i < kTempSlots; ++i)
    if (g_tempUsed[i]) remove(g_tempNames[i]);
}

}  // namespace sys

std::string SystemReason(int error) { return std::strerror(error); }

InputFile::~InputFile() { sys::DropSpool(&spool_); }

bool InputFile::Open(const std::string& argument, std::string* error) {
  const bool dash = argument == "-";
  name_ = dash ? "standard input" : argument;
  path_ = argument;
  sys::FileStat st;
  const int descriptor = dash ? 0 : sys::DescriptorNamed(argument);
  if (!dash) {
    if (const int err = sys::Stat(argument, &st)) {
      *error = name_ + ": " + SystemReason(err);
      return false;
    }
    if (st.directory) {
      *error = name_ + ": " + SystemReason(EISDIR);
      return false;
    }
  }
  if (dash || st.special) {
    // A stream: copied whole to a file that the plug-in can open and seek.
    FILE* in = nullptr;
    if (dash) {
      in = stdin;
    } else if (const int err = sys::OpenStraight(argument, descriptor, false, &in)) {
      *error = name_ + ": " + SystemReason(err);
      return false;
    }
    // From here each step runs only while err is 0, so the first failure is the one reported, yet
    // what was opened is still closed.
    int err = sys::MakeSpool(sys::TempFolder(), dash ? "stdin" : "input", &spool_);
    FILE* out = err ? nullptr : std::fopen(spool_.path.c_str(), "wb");
    if (!err && out == nullptr) err = errno;
    if (!err) err = CopyStream(in, out);
    if (out != nullptr && std::fclose(out) != 0 && !err) err = errno;
    if (in != stdin) std::fclose(in);
    if (err) {
      *error = name_ + ": cannot make a temporary copy: " + SystemReason(err);
      return false;
    }
    path_ = spool_.path;
    if (const int e = sys::Stat(path_, &st)) {
      *error = name_ + ": " + SystemReason(e);
      return false;
    }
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
  // A file shorter than eight bytes is no PNG, but it is no error either: an empty file opens with
  // size 0.
  png_ = n == sizeof head && std::memcmp(head, kPng, sizeof kPng) == 0;
  size_ = st.size;
  return true;
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() { sys::DropSpool(&spool_); }

bool OutputFile::Create(const std::string& target, std::string* error) {
  const bool dash = target == "-";
  name_ = dash ? "standard output" : target;
  target_ = target;
  descriptor_ = dash ? 1 : sys::DescriptorNamed(target);
  straight_ = descriptor_ >= 0;
  if (!straight_) {
    // Through symbolic links to the file they name, made where a dangling
    // one points.
    if (const int err = sys::WriteTarget(target, &target_)) {
      *error = name_ + ": cannot write: " + SystemReason(err);
      return false;
    }
    sys::FileStat st;
    // A name that cannot be looked up, such as a free one, leaves straight_ false and is made
    // beside its place like a regular file.
    if (sys::Stat(target_, &st) == 0) {
      if (st.directory) {
        *error = name_ + ": " + SystemReason(EISDIR);
        return false;
      }
      straight_ = st.special;
    }
  }
  std::string folder, stem;
  if (straight_) {
    folder = sys::TempFolder();
    stem = "output";
  } else {
    // A file that may not be written is not replaced either.
    if (const int err = sys::WriteDenied(target_)) {
      *error = name_ + ": cannot write: " + SystemReason(err);
      return false;
    }
    // "out/a.png" gets its spool in "out/" with the stem ".a.png". Staying in the target's folder
    // lets the spool be renamed over it.
    folder = Folder(target_);
    stem = "." + BaseName(target_);
  }
  if (const int err = sys::MakeSpool(folder, stem, &spool_)) {
    *error = name_ + ": cannot create: " + SystemReason(err);
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (spool_.path.empty()) {
    *error = name_ + ": nothing to put in place";
    return false;
  }
  if (straight_) {
    // Descriptor 1 goes through the stdout stream, which stays open for the rest of the program;
    // another target is opened here and closed again.
    FILE* out = stdout;
    int err = descriptor_ == 1 ? 0 : sys::OpenStraight(target_, descriptor_, true, &out);
    FILE* in = err ? nullptr : std::fopen(spool_.path.c_str(), "rb");
    if (!err && in == nullptr) err = errno;
    if (!err) err = CopyStream(in, out);
    if (in) std::fclose(in);
    if (out != nullptr && out != stdout && std::fclose(out) != 0 && !err) err = errno;
    Discard();
    if (err) *error = name_ + ": cannot write: " + SystemReason(err);
    return err == 0;
  }
  if (const int err = sys::PlaceSpool(&spool_, target_)) {
    *error = name_ + ": cannot replace: " + SystemReason(err);
    return false;
  }
  return true;
}
