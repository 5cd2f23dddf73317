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
  // Neither a regular file nor a folder: a device, a FIFO, a socket, a pipe.
  bool special = false;
  bool socket = false;
  uint64_t size = 0;  // 64 bits on both platforms
};
// Follows symbolic links.
int Stat(const std::string& path, FileStat* out);

// The folder for temporary files, with its trailing separator; "" when the
// system names none (the current folder then).
std::string TempFolder();
int ProcessId();

// A temporary file that only we may read and write. `path` names it for
// every open, ours and the plug-in's. Where the system offers it (Linux's
// O_TMPFILE) the file has no name of its own: `path` reaches it through the
// open descriptor, and it vanishes with the process however that ends.
// Elsewhere it is a named file beside `stem`'s place, which is removed when
// the process is interrupted (see RemoveOnInterrupt).
struct Spool {
  std::string path;
  std::string name;  // the file's own name when it has one
  int handle = -1;   // the descriptor that keeps an unnamed file alive
};
// Makes a spool in `folder` ("" the current folder), named after `stem`
// where it needs a name. An error number.
int MakeSpool(const std::string& folder, const std::string& stem, Spool* out);
// Removes the spool (closes it; a named one is deleted).
void DropSpool(Spool* spool);
// Puts the spool in the place of `to` in one step, with the mode (and owner,
// where allowed) that `to` had or that a new file gets; the spool is gone
// after it, whatever the result. `spool` must lie in `to`'s folder.
int PlaceSpool(Spool* spool, const std::string& to);

// Named temporary files alive now, for removing them when the process is
// interrupted: fixed slots of plain characters, which a signal handler may
// read. The first one remembered has the platform watch for interrupts.
void RememberTemp(const std::string& name);
void ForgetTemp(const std::string& name);
// Calls `remove` with each name remembered; safe in a signal handler.
void ForEachRememberedTemp(void (*remove)(const char* name));
// The platform's part: remove the remembered files when the process is
// interrupted (installed once, by the first RememberTemp).
void WatchInterrupts();

// The descriptor that `path` names when it is one of the names of an open
// descriptor (/dev/fd/N, /proc/self/fd/N, /dev/stdin, /dev/stdout,
// /dev/stderr), else -1.
int DescriptorNamed(const std::string& path);
// The file that writing to `path` changes: the end of its chain of symbolic
// links, which need not exist (a dangling link's file is made where it
// points). ELOOP for a chain that loops or is too long.
int WriteTarget(const std::string& path, std::string* target);
// 0 when `path` is absent or may be written; why not otherwise.
int WriteDenied(const std::string& path);
// Opens a file that is not a regular file (a device, a FIFO, a socket) or an
// open descriptor (`descriptor` >= 0) to write straight through, or to read;
// *out is a stream of our own, closed by the caller.
int OpenStraight(const std::string& path, int descriptor, bool write, std::FILE** out);

// Why the file at `path` cannot grow, asked by writing to its end after a
// write into it stopped short (its size is kept): the system's error (a full
// disk, the process's file-size limit), or 0 when it grows now.
int GrowthError(const std::string& path);

// `path` made absolute against the current folder.
std::string AbsolutePath(const std::string& path);

bool IsTerminal(std::FILE* stream);

}  // namespace sys
