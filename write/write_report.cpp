/*
 * Passes the plugin's module instance to error reports and to the writer's callers.
 */
#include "write_report.h"

#include "module_state.h"

void WriterReport(const WriteSite& site) {
  ReportError(PluginInstance(), site.module, site.routine, site.location, site.message);
}

HINSTANCE WriterInstance() { return PluginInstance(); }
