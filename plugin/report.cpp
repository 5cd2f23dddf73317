// Report: message identifier to text, then the host's error service.
#include "report.h"

#include "module_state.h"
#include "z32misc.h"

void Report(const FailureSite& site) {
  FailureSite sent = site;
  char text[260];
  text[0] = '\0';
  // The memory texts come from the buffers filled at attach: reporting that
  // memory ran out must not depend on loading a resource. Every other text is
  // loaded now, from the plug-in's own string table.
  if (site.messageId == IDS_NO_GLOBAL_MEMORY || site.messageId == IDS_NO_LOCAL_MEMORY) {
    lstrcpynA(text, PreloadedText(site.messageId), sizeof text);
  } else if (LoadStringA(PluginInstance(), site.messageId, text, sizeof text) <= 0) {
    text[0] = '\0';
  }
  if (text[0] == '\0') {
    // Unknown identifier, empty text, or no resources: the host still gets a
    // readable report, but one that says what really went wrong here.
    lstrcpynA(text, PreloadedText(IDS_NO_STRING), sizeof text);
    sent = site::kReportNoText;
  }
  ZmReportError(sent.module, sent.routine, sent.location, sent.messageId, text);
}

void RecordDllError(const FailureSite& site, DWORD errorCode) {
  c32SetDLLErrInfo(0, errorCode, 0, site.module, site.routine, site.location);
}
