#include "recording_host.h"

#include "z32host.h"

std::ostream& operator<<(std::ostream& os, const Report& r) {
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
    static_cast<RecordingHost*>(context)->reports_.push_back({module, routine, location, messageId, text});
  } catch (...) {
  }
}
