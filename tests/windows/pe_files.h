// Where the Windows build's files are, each platform's own way: beside this
// program under Wine (pe_files_win32.cpp); in the Linux build beside the
// cross-built plug-in (pe_files_linux.cpp), which that build may not have
// made.
#pragma once
#include <string>

// The path of the Windows build's file `name` ("Z32BMP.fio").
std::string PeFilePath(const std::string& name);
// The Windows build may be absent (the Linux build's run skips then); where
// it is the running build, a file that cannot be read is a failure.
bool WindowsBuildMayBeAbsent();
