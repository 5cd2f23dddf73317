// The one way a failure reaches the host. Every place where the plug-in
// detects a failure is a named site of one table (failure_sites.inc): its
// module, routine, location and message. The routine that detects the
// failure calls Report(site) once and returns; Report turns the message
// identifier into its text and hands the whole report to the host's error
// service. No code passes the numbers themselves.
#pragma once
#include <cstddef>

#include "resource.h"  // message identifiers IDS_NO_GLOBAL_MEMORY ... IDS_NO_PALETTE
#include "zwin.h"

// Module numbers: one per part of the plug-in; they reach the host unchanged.
struct ReportModule {
  enum : DWORD {
    kFrame = 810,   // entry and format descriptor; the report routine's own replacement report
    kProbe = 811,   // header probe, file information dialog, property list
    kRead = 812,    // zfBmpFileRead entry and strip reader
    kWrite = 813,   // writer, write preparation, save options
    kScaled = 814,  // scaled reader and preview
    kRle = 815,     // RLE decoder and encoder
  };
};

// One place where a failure is detected and reported.
struct FailureSite {
  DWORD module, routine, location, messageId;
  // The same tuple (not necessarily the same site).
  constexpr bool operator==(const FailureSite&) const = default;
};

// Every site, named once. One object per site in the whole program (inline
// variables), so that code may also tell sites apart by address. A site that
// shares another's tuple on purpose is declared as the same as that one.
namespace site {
#define Z32_SITE(name, module, routine, location, message) \
  inline constexpr FailureSite name{ReportModule::module, routine, location, message};
#define Z32_SITE_SAME_AS(name, other) inline constexpr FailureSite name = other;
#include "failure_sites.inc"
#undef Z32_SITE
#undef Z32_SITE_SAME_AS
}  // namespace site

// The table itself, for those who walk it (the tests): every site with its
// name, in the order of the list; `sameAs` names the site whose tuple a
// deliberately shared one repeats.
struct NamedFailureSite {
  const char* name;
  const FailureSite* site;
  const char* sameAs;  // null unless declared with Z32_SITE_SAME_AS
};
inline constexpr NamedFailureSite kFailureSiteTable[] = {
#define Z32_SITE(name, module, routine, location, message) {#name, &site::name, nullptr},
#define Z32_SITE_SAME_AS(name, other) {#name, &site::name, #other},
#include "failure_sites.inc"
#undef Z32_SITE
#undef Z32_SITE_SAME_AS
};
inline constexpr size_t kFailureSiteCount = sizeof kFailureSiteTable / sizeof kFailureSiteTable[0];

// Reports the site to the host's error service with its message's text from
// the plug-in's string table. 7115 and 7116 come from the texts loaded at
// process attach, so that a memory failure can be reported without loading
// resources. A message without a text (an identifier outside the table, or
// no resources) turns the report into site::kReportNoText.
void Report(const FailureSite& site);

// The sites that do not go to the error service but to z32Comm's error
// record (c32SetDLLErrInfo), with the error code in place of a message.
void RecordDllError(const FailureSite& site, DWORD errorCode);
