// Files as the harness's commands take and give them: inputs that are checked
// (with the system's reason when they cannot be read) and may be standard
// input; outputs that replace their target whole or not at all, and may be
// standard output. What differs between the platforms is asked of system.h.
#pragma once
#include <cstdint>
#include <string>

#include "system.h"

// The system's words for an error number ("No such file or directory").
std::string SystemReason(int error);

// A file to read, named on the command line. "-" is standard input; it and
// any other input that is not a regular file (a pipe, a FIFO, a device,
// /dev/fd/N, /dev/stdin) is copied to a temporary file first, since the
// plug-in opens its files by name and seeks.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False with "NAME: reason" in *error when the file cannot be read: missing,
  // a directory, no permission, or a stream that cannot be copied.
  bool Open(const std::string& argument, std::string* error);
  // The file to open (the argument itself, or the copy of the stream).
  const std::string& path() const { return path_; }
  // The name for messages: the argument, or "standard input".
  const std::string& name() const { return name_; }
  // Its size in bytes.
  uint64_t size() const { return size_; }
  // The first bytes start a PNG file.
  bool IsPng() const { return png_; }

 private:
  std::string path_, name_;
  sys::Spool spool_;
  uint64_t size_ = 0;
  bool png_ = false;
};

// A file to write. A regular file (or a name that is free) is made as a
// temporary file beside the target and renamed over it only by Commit,
// keeping the target's mode; a symbolic link is written through to the file
// it names, which is made where a dangling link points, and a chain of links
// that loops is refused. What is not a regular file (a device, a FIFO, a
// socket, an open descriptor's /dev/fd/N) is never replaced: the output goes
// to a temporary file first and is written straight through to it on Commit,
// as "-" (standard output) is. An output that is never committed is removed,
// so that a failed command leaves the old file, and an input that is also
// the output, as they were, and writes nothing to a stream.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Create(const std::string& target, std::string* error);
  // The temporary file to write.
  const std::string& path() const { return spool_.path; }
  // The name for messages: the target, or "standard output".
  const std::string& name() const { return name_; }
  bool toStdout() const { return descriptor_ == 1 && name_ == "standard output"; }
  // Puts the written file in place; false with the reason (the temporary
  // file is removed then, the target untouched).
  bool Commit(std::string* error);
  // Removes the temporary file now.
  void Discard();

 private:
  std::string target_, name_;
  sys::Spool spool_;
  bool straight_ = false;  // written through to target_ or descriptor_
  int descriptor_ = -1;
};

// A write beyond the process's file-size limit fails with an error (EFBIG)
// instead of ending the process, so that the output stage can clean up.
void ContinueOnFileSizeLimit();
