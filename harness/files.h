// Files as the harness's commands take and give them: inputs that are checked
// (with the system's reason when they cannot be read) and may be standard
// input; outputs that replace their target whole or not at all, and may be
// standard output. What differs between the platforms is asked of system.h.
#pragma once
#include <cstdint>
#include <string>

// The system's words for an error number ("No such file or directory").
std::string SystemReason(int error);

// A file to read, named on the command line. "-" is standard input, copied
// to a temporary file first (the plug-in opens its files by name and seeks).
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False with "NAME: reason" in *error when the file cannot be read: missing,
  // a directory, no permission, or standard input that cannot be copied.
  bool Open(const std::string& argument, std::string* error);
  // The file to open (the argument itself, or the copy of standard input).
  const std::string& path() const { return path_; }
  // The name for messages: the argument, or "standard input".
  const std::string& name() const { return name_; }
  // Its size in bytes.
  uint64_t size() const { return size_; }
  // The first bytes start a PNG file.
  bool IsPng() const { return png_; }

 private:
  std::string path_, name_, spool_;
  uint64_t size_ = 0;
  bool png_ = false;
};

// A file to write: made as a temporary file beside the target and renamed
// over it only by Commit, keeping the target's mode (a symbolic link is
// written through to its target). An output that is never committed is
// removed, so that a failed command leaves the old file, and an input that is
// also the output, as they were. "-" is standard output: the temporary file
// (in the temporary folder) is copied there on Commit.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Create(const std::string& target, std::string* error);
  // The temporary file to write.
  const std::string& path() const { return temp_; }
  // The name for messages: the target, or "standard output".
  const std::string& name() const { return name_; }
  bool toStdout() const { return stdout_; }
  // Puts the written file in place; false with the reason (the temporary
  // file is removed then, the target untouched).
  bool Commit(std::string* error);
  // Removes the temporary file now.
  void Discard();

 private:
  std::string target_, temp_, name_;
  bool stdout_ = false;
};

// A write beyond the process's file-size limit fails with an error (EFBIG)
// instead of ending the process, so that the output stage can clean up.
void ContinueOnFileSizeLimit();
