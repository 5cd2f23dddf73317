// Fault cases named by their failure site: a case says which site must
// report (module, routine, location, message) and which kind of call fails
// there, never how many calls of that kind come first, so that it survives a
// call added anywhere else.
//
// The job of a case is written once as an attempt: it sets the job up, calls
// ArmFault right before the call under test (the marker from which the calls
// are counted), makes the call, calls DisarmFault right after it, cleans up
// and returns the reports. FailAtSite runs it without a failure to count the
// calls of the kind after the marker, then fails each of them in turn, and
// last runs again the first whose failure reported exactly that site, so that
// what the attempt kept of its run is that failure's. Every run of the sweep
// is a real failure injection: an attempt that checks the leak counters after
// its clean-up checks them for every call of the kind.
#pragma once
#include <functional>
#include <vector>

#include "plugin_fixture.h"

// The marker: from here the `nth` call of the sweep's kind fails once (0:
// none).
void ArmFault(unsigned nth);
// The end of the calls under test: counts them and disarms the fault.
void DisarmFault();

using FaultAttempt = std::function<std::vector<ReportTuple>(unsigned nth)>;
// The calls of `kind` after the marker whose failure reports `site` alone:
// the first (1, 2, ...; 0 when none does) and how many do.
struct SiteCalls {
  unsigned first = 0;
  unsigned count = 0;
};
SiteCalls FailAtSite(Fault kind, const ReportTuple& site, const FaultAttempt& attempt);
// The same for a site that a run recognises itself (one that is no report,
// such as an error record of another library): `attempt` says whether its
// run failed there.
SiteCalls FailAtSite(Fault kind, const std::function<bool(unsigned nth)>& attempt);

// Name of a site for messages: "812/2/345 7121".
std::string SiteName(const ReportTuple& site);
