#include "write_report.h"

#include "module_state.h"
#include "report.h"

void WriterReport(DWORD module, DWORD routine, DWORD location, DWORD messageId) {
  ReportError(PluginInstance(), module, routine, location, messageId);
}

HINSTANCE WriterInstance() { return PluginInstance(); }
