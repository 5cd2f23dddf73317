// ReportError: message identifier to text, then the host's error service.
#include "report.h"

#include "module_state.h"
#include "z32misc.h"

void ReportError(HINSTANCE instance, DWORD module, DWORD routine, DWORD location, DWORD messageId) {
  char text[260];
  text[0] = '\0';
  // The memory texts come from the buffers filled at attach: reporting that
  // memory ran out must not depend on loading a resource. Every other text is
  // loaded now, from the caller's instance.
  if (messageId == IDS_NO_GLOBAL_MEMORY || messageId == IDS_NO_LOCAL_MEMORY) {
    lstrcpynA(text, PreloadedText(messageId), sizeof text);
  } else if (LoadStringA(instance, messageId, text, sizeof text) <= 0) {
    text[0] = '\0';
  }
  if (text[0] == '\0') {
    // Unknown identifier, empty text, or no resources: the host still gets a
    // readable report, but one that says what really went wrong here.
    lstrcpynA(text, PreloadedText(IDS_NO_STRING), sizeof text);
    module = ReportModule::kFrame;
    routine = 5;
    location = 1;
    messageId = IDS_NO_STRING;
  }
  ZmReportError(module, routine, location, messageId, text);
}
