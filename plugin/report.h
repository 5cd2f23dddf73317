// The one way a failure reaches the host: ReportError turns a message
// identifier into its text and hands the whole report to the host's error
// service. The routine that detects a failure calls it once and returns.
#pragma once
#include "zwin.h"
#include "resource.h"  // message identifiers IDS_NO_GLOBAL_MEMORY ... IDS_NO_PALETTE

// Module numbers: one per part of the plug-in; they reach the host unchanged.
struct ReportModule {
  enum : DWORD {
    kFrame = 810,    // entry and format descriptor; ReportError's own replacement report
    kProbe = 811,    // header probe, file information dialog, property list
    kRead = 812,     // zfBmpFileRead entry and strip reader
    kWrite = 813,    // writer, write preparation, save options
    kScaled = 814,   // scaled reader and preview
    kRle = 815,      // RLE decoder and encoder
  };
};

// instance: the plug-in's own instance handle (PluginInstance()); its string
// table supplies every text except 7115 and 7116, which were loaded at process
// attach so that a memory failure can be reported without loading resources.
// A text that cannot be loaded turns the report into 810/5/1 "Unable to load
// string." (7117).
void ReportError(HINSTANCE instance, DWORD module, DWORD routine, DWORD location, DWORD messageId);
