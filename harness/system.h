// What the harness asks of the operating system about files, paths and
// terminals, in one interface; the build picks its source for the platform
// (system_linux.cpp, system_win32.cpp). Results are error numbers (errno
// values, 0 for success) so that every message is made the same way.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace sys {

struct FileStat {
  bool directory = false;
  uint64_t size = 0;  // 64 bits on both platforms
};
int Stat(const std::string& path, FileStat* out);

// The folder for temporary files, with its trailing separator; "" when the
// system names none (the current folder then).
std::string TempFolder();
// Makes `path` as a new, empty file that only we may read and write; EEXIST
// when it is there already.
int CreateNew(const std::string& path);
int ProcessId();

// The file that writing to `path` would change: a symbolic link's target,
// else `path` itself.
std::string WriteTarget(const std::string& path);
// 0 when `path` is absent or may be written; why not otherwise.
int WriteDenied(const std::string& path);
// Puts the written file `from` in the place of `to` in one step, with the
// mode (and owner, where allowed) that `to` had or that a new file gets.
int Replace(const std::string& from, const std::string& to);

// Why the file at `path` cannot grow, asked by writing to its end after a
// write into it stopped short (its size is kept): the system's error (a full
// disk, the process's file-size limit), or 0 when it grows now.
int GrowthError(const std::string& path);

// `path` made absolute against the current folder.
std::string AbsolutePath(const std::string& path);

bool IsTerminal(std::FILE* stream);

}  // namespace sys
