#include "read_report.h"

#include "module_state.h"
#include "report.h"

void ReadReport(DWORD module, DWORD routine, DWORD location, DWORD messageId) {
  ReportError(PluginInstance(), module, routine, location, messageId);
}

BYTE** ReaderLineArray() { return PluginLineArray(); }
