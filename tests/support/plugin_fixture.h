// Loading Z32BMP.fio as the host does, for tests of the exports; and the
// platform's fault injection and live-resource counters, portable: the Linux
// layer's own on Linux (faults_linux.cpp), import-table hooks on Windows
// (faults_win32.cpp).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "plugin_loader.h"  // ProgramFolder, PluginExports, ResolveExports, ProcAs
#include "recording_host.h"
#include "z32bmp.h"

// ---- fault injection and counters ------------------------------------------------
enum class Fault {
  GlobalAlloc,
  GlobalRealloc,
  GlobalLock,
  HeapAlloc,
  Palette,
  InfoContext,
  LoadString,
  FileOpen,
  ShortRead,
  ShortWrite,
  Dialog,
};
bool HaveFaultInjection();
// The nth call of that kind from now (1 = the next) fails once; FailFrom: that
// one and every later call until ResetFaults. False where not available.
bool FailNth(Fault kind, unsigned nth);
bool FailFrom(Fault kind, unsigned nth);
// A full disk: no _lwrite puts a byte at or past this file offset (the bytes
// before it are written and counted) until ResetFaults.
bool DiskFullAt(uint32_t offset);
void ResetFaults();
// Calls of the kind made since the last ResetFaults (failed or not): what a
// sweep over every call of a kind runs up to.
unsigned long FaultCalls(Fault kind);

#define Z32_REQUIRE_FAULTS() \
  if (!HaveFaultInjection()) GTEST_SKIP() << "this platform has no fault injection"

enum class Live { Global, Locks, Heap, Palettes, Files, Contexts, Dialogs, kCount };
const char* LiveName(Live counter);
long LiveCount(Live counter);
using LiveSnapshot = std::array<long, static_cast<size_t>(Live::kCount)>;
LiveSnapshot TakeLiveSnapshot();
// One failure per counter that differs from the snapshot.
void ExpectLiveUnchanged(const LiveSnapshot& before);

// Runs the copy of the plug-in's code that is linked into the test program
// through its process attach with the loaded module's instance, so that
// internal routines report with the module's string table.
void AttachLinkedCore(HMODULE plugin);

// Fixture: a recording host, Z32BMP.fio loaded from the program's folder with
// every export resolved, the linked code attached to it, and at the end every
// live-resource counter back where it started and no fault left armed.
class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  RecordingHost host_;
  HMODULE module_ = nullptr;
  PluginExports fn_;
  LiveSnapshot live_{};
};
