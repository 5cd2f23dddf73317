// The report routine and the module entry, through the copy of the plug-in's code
// linked into this program, attached to the loaded module so that it uses the
// module's own string table.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "module_state.h"
#include "plugin_fixture.h"
#include "platform_facts.h"
#include "report.h"

namespace {

using ErrorReport = PluginTest;

// Every message of the table reaches the host with its tuple unchanged and
// its text exactly as the host shows it.
TEST_F(ErrorReport, SendsEachMessageWithItsText) {
  const std::vector<ReportTuple> table = {
      {811, 1, 2, 7115, "Insufficient global memory."},
      {812, 3, 4, 7116, "Insufficient local memory."},
      {813, 5, 6, 7117, "Unable to load string."},
      {814, 7, 8, 7118, "Unable to create the dialog box."},
      {815, 9, 10, 7119, "Invalid parameter."},
      {811, 1, 11, 7120, "Unknown file format."},
      {812, 1, 12, 7121, "File reading error."},
      {813, 1, 13, 7122, "File writing error."},
      {814, 1, 14, 7123, "Unknown file format or file contains unsupported characteristics."},
      {815, 1, 15, 7125, "Unable to create the color palette."},
  };
  host_.AllowTuplesOutsideTable();
  for (const ReportTuple& r : table) Report(FailureSite{r.module, r.routine, r.location, r.messageId});
  EXPECT_EQ(host_.reports(), table);
}

TEST_F(ErrorReport, IdentifierWithoutTextIsReplacedByUnableToLoadString) {
  const ReportTuple replaced{810, 5, 1, 7117, "Unable to load string."};
  // 7124 is the gap in the message table; 0 and 65535 are in no table.
  for (DWORD id : {7124u, 0u, 65535u}) {
    SCOPED_TRACE(id);
    host_.Clear();
    Report(FailureSite{812, 1, 89, id});
    EXPECT_EQ(host_.reports(), std::vector<ReportTuple>{replaced});
  }
}

TEST_F(ErrorReport, MemoryTextsNeedNoStringLoadOthersAreReplaced) {
  Z32_REQUIRE_FAULTS();
  host_.AllowTuplesOutsideTable();
  FailFrom(Fault::LoadString, 1);
  Report(FailureSite{812, 2, 300, 7115});
  Report(FailureSite{812, 2, 301, 7116});
  Report(FailureSite{812, 2, 302, 7121});
  ResetFaults();
  EXPECT_EQ(host_.reports(), (std::vector<ReportTuple>{{812, 2, 300, 7115, "Insufficient global memory."},
                                                  {812, 2, 301, 7116, "Insufficient local memory."},
                                                  {810, 5, 1, 7117, "Unable to load string."}}));
}

using ModuleEntry = PluginTest;

TEST_F(ModuleEntry, ThreadAndDetachNotificationsChangeNothing) {
  HINSTANCE instance = PluginInstance();
  BYTE** lines = PluginLineArray();
  ASSERT_EQ(instance, reinterpret_cast<HINSTANCE>(module_));
  ASSERT_NE(lines, nullptr);
  // A different instance handle with each notification: none of them may be
  // taken for the module's own.
  HINSTANCE other = reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr));
  for (DWORD reason : {DWORD(DLL_THREAD_ATTACH), DWORD(DLL_THREAD_DETACH), DWORD(DLL_PROCESS_DETACH)}) {
    SCOPED_TRACE(reason);
    EXPECT_EQ(DllMain(other, reason, nullptr), TRUE);
    EXPECT_EQ(PluginInstance(), instance);
    EXPECT_EQ(PluginLineArray(), lines);
  }
  Report(site::kPropertyOpen);
  EXPECT_EQ(host_.reports(), (std::vector<ReportTuple>{{811, 1, 931, 7121, "File reading error."}}));
}

TEST_F(ModuleEntry, AttachSucceedsWhenNoTextLoads) {
  Z32_REQUIRE_FAULTS();
  FailFrom(Fault::LoadString, 1);
  EXPECT_EQ(DllMain(reinterpret_cast<HINSTANCE>(module_), DLL_PROCESS_ATTACH, nullptr), TRUE);
  ResetFaults();
  EXPECT_STREQ(PreloadedText(7115), "");
  EXPECT_STREQ(PreloadedText(7117), "");
  EXPECT_NE(PluginLineArray(), nullptr);
  // Texts loaded at report time still arrive.
  Report(site::kSaveOptionsNoDialog);
  EXPECT_EQ(host_.reports(), (std::vector<ReportTuple>{{813, 1, 919, 7118, "Unable to create the dialog box."}}));
}

// The loaded module itself: a thread that starts and ends sends it thread
// notifications (on Windows); where the entry point can be reached (Linux) it
// is also called directly with each notification for another instance. Its own instance and texts must survive all of them.
TEST_F(ModuleEntry, LoadedModuleKeepsItsStateThroughNotifications) {
  std::thread([] {}).join();
  HINSTANCE other = reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr));
  for (DWORD reason : {DWORD(DLL_THREAD_ATTACH), DWORD(DLL_THREAD_DETACH), DWORD(DLL_PROCESS_DETACH)}) {
    BOOL answer = FALSE;
    if (CallModuleEntry(module_, other, reason, &answer)) {
      EXPECT_EQ(answer, TRUE) << "reason " << reason;
    }
  }
  HGLOBAL h = fn_.GetFormatInfo();
  ASSERT_NE(h, nullptr);
  const FormatInfo* info = static_cast<const FormatInfo*>(GlobalLock(h));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::string(info->szShortName, std::find(info->szShortName, info->szShortName + 4, '\0')), "BMP");
  EXPECT_STREQ(info->szDescription, "Windows Bitmap");
  GlobalUnlock(h);
  GlobalFree(h);
}

}  // namespace
