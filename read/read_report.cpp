/*
 * Forwards failure sites and line-array requests to the plug-in's shared routines.
 */
#include "read_report.h"

#include "module_state.h"
#include "report.h"

void Report(const FailureSite& site) {
  ReportError(PluginInstance(), site.module, site.routine, site.location, site.messageId);
}

BYTE** ReaderLineArray() { return PluginLineArray(); }
