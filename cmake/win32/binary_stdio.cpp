// Linked into the Windows build of the harness only: standard output and
// error in binary mode, so that the harness prints exactly the bytes it
// prints on Linux (no CR before each LF) and binary output survives a pipe.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

namespace {
struct BinaryStdio {
  BinaryStdio() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
  }
} const binaryStdio;
}  // namespace
