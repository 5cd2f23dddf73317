/*
 * Finds which calls of a given kind, when made to fail, lead to an expected outcome. FailAtSite
 * runs the attempt once to count the calls, then once per call with that one failing; each attempt
 * has to call ArmFault and DisarmFault itself.
 */
#include "fault_site.h"

#include <string>

namespace {
Fault g_armedKind = Fault::GlobalAlloc;
unsigned long g_armedCalls = 0;
}  // namespace

void ArmFault(unsigned nth) {
  ResetFaults();
  g_armedCalls = 0;
  if (nth != 0) FailNth(g_armedKind, nth);
}

void DisarmFault() {
  // Read before the reset, which would lose the count.
  g_armedCalls = FaultCalls(g_armedKind);
  ResetFaults();
}

SiteCalls FailAtSite(Fault kind, const std::function<bool(unsigned nth)>& attempt) {
  g_armedKind = kind;
  attempt(0);
  const unsigned long calls = g_armedCalls;
  SiteCalls found;
  for (unsigned n = 1; n <= calls; ++n) {
    if (attempt(n) && found.count++ == 0) found.first = n;
  }
  // Ends on the first match, so what the attempt leaves behind belongs to it; unneeded if that was
  // the last run.
  if (found.first != 0 && found.first != calls) attempt(found.first);
  return found;
}

SiteCalls FailAtSite(Fault kind, const ReportTuple& site, const FaultAttempt& attempt) {
  return FailAtSite(kind, [&](unsigned nth) {
    const std::vector<ReportTuple> reports = attempt(nth);
    return reports.size() == 1 && reports[0].module == site.module && reports[0].routine == site.routine &&
           reports[0].location == site.location && reports[0].messageId == site.messageId;
  });
}

std::string SiteName(const ReportTuple& site) {
  return std::to_string(site.module) + "/" + std::to_string(site.routine) + "/" + std::to_string(site.location) + " " +
         std::to_string(site.messageId);
}
