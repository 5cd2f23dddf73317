// Where the Windows build's files are, each platform's own way: beside this
// program under Wine (pe_files_win32.cpp); on Linux in the folder that
// Z32_WIN32_BIN names (pe_files_linux.cpp), which the Windows step of the
// test command sets to its build's bin folder.
#pragma once
#include <string>

// The path of the Windows build's file `name` ("Z32BMP.fio"); empty when
// nobody said where the Windows build is.
std::string PeFilePath(const std::string& name);
// What to do when PeFilePath finds nothing, for the failure's message.
std::string PeFilesHint();
