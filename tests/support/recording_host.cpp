#include "recording_host.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "report.h"
#include "z32host.h"

namespace {

// Every tuple that a recording host received, in the order first seen.
std::vector<FailureSite>& SeenTuples() {
  static std::vector<FailureSite> seen;
  return seen;
}

bool InTable(const FailureSite& tuple) {
  return std::any_of(std::begin(kFailureSiteTable), std::end(kFailureSiteTable),
                     [&](const NamedFailureSite& s) { return *s.site == tuple; });
}

// At the end of the program: each tuple the tests provoked is a site of the
// table, so that a report made with numbers of its own, or a test that
// expects a tuple no site has, cannot pass unseen.
class EveryReportIsASite : public ::testing::Environment {
 public:
  void TearDown() override {
    for (const FailureSite& t : SeenTuples())
      if (!InTable(t))
        ADD_FAILURE() << "reported " << t.module << '/' << t.routine << '/' << t.location << ' ' << t.messageId
                      << ", which is no failure site of the table";
  }
};
[[maybe_unused]] ::testing::Environment* const kEveryReportIsASite =
    ::testing::AddGlobalTestEnvironment(new EveryReportIsASite);

}  // namespace

std::ostream& operator<<(std::ostream& os, const ReportTuple& r) {
  return os << r.module << '/' << r.routine << '/' << r.location << ' ' << r.messageId << " \"" << r.text << '"';
}

RecordingHost::RecordingHost() {
  c32ClearDLLErrInfo();
  ZmSetErrorSink(&RecordingHost::Sink, this);
}

RecordingHost::~RecordingHost() { ZmSetErrorSink(nullptr, nullptr); }

void RecordingHost::Clear() {
  reports_.clear();
  c32ClearDLLErrInfo();
}

RecordingHost::DllErrInfo RecordingHost::dllErrInfo() const {
  DllErrInfo info;
  info.calls = c32GetDLLErrInfo(info.args.data());
  return info;
}

void __cdecl RecordingHost::Sink(void* context, DWORD module, DWORD routine, DWORD location, DWORD messageId,
                                 const char* text) {
  // Runs inside the plug-in's call: must not throw across it.
  try {
    RecordingHost* host = static_cast<RecordingHost*>(context);
    host->reports_.push_back({module, routine, location, messageId, text});
    const FailureSite tuple{module, routine, location, messageId};
    std::vector<FailureSite>& seen = SeenTuples();
    if (!host->anyTuple_ && std::none_of(seen.begin(), seen.end(), [&](const FailureSite& s) { return s == tuple; }))
      seen.push_back(tuple);
  } catch (...) {
  }
}
