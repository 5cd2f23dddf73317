// The host side of error reporting for tests: a sink installed into the
// stand-in Z32MISC that logs every report as a (module, routine, location,
// message, text) tuple, and the read-back of z32Comm's c32SetDLLErrInfo.
#pragma once
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "zwin.h"

struct ReportTuple {
  DWORD module = 0;
  DWORD routine = 0;
  DWORD location = 0;
  DWORD messageId = 0;
  std::string text;

  bool operator==(const ReportTuple& o) const {
    return module == o.module && routine == o.routine && location == o.location && messageId == o.messageId &&
           text == o.text;
  }
};
std::ostream& operator<<(std::ostream& os, const ReportTuple& r);  // "811/1/907 7121 \"File reading error.\""

// Installs itself as the error sink for its lifetime and restores the default
// sink (one line on standard error) afterwards. One at a time.
//
// Every report that a recording host receives must be one of the plug-in's
// failure sites: at the end of the test program each (module, routine,
// location, message) seen is looked up in the table of sites, and one that
// is not there fails the program. Tests of the report routine itself, which
// send tuples of their own, say so with AllowTuplesOutsideTable().
class RecordingHost {
 public:
  RecordingHost();
  ~RecordingHost();
  RecordingHost(const RecordingHost&) = delete;
  RecordingHost& operator=(const RecordingHost&) = delete;

  const std::vector<ReportTuple>& reports() const { return reports_; }
  // Clears the reports and the c32SetDLLErrInfo record.
  void Clear();
  // Reports received from now on are not checked against the table.
  void AllowTuplesOutsideTable() { anyTuple_ = true; }

  // c32SetDLLErrInfo calls since the last Clear, and the last call's arguments.
  struct DllErrInfo {
    DWORD calls = 0;
    std::array<DWORD, 6> args{};
  };
  DllErrInfo dllErrInfo() const;

 private:
  static void __cdecl Sink(void* context, DWORD module, DWORD routine, DWORD location, DWORD messageId,
                           const char* text);
  std::vector<ReportTuple> reports_;
  bool anyTuple_ = false;
};
