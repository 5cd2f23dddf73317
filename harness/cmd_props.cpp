// zfhost props FILE [--icc OUT.icc] [--v5 OUT.bin]: probes the file, names it
// in the block as a host does, asks for the extended property list and prints
// it, one name=value a line:
//   count=2
//   entry0.id=201
//   entry0.name=Profile
//   entry0.length=3004      (the entry's data block: a 4-byte length, then the data)
//   ...
//   entry0.payloadLength=3000   (the data alone, as --icc and --v5 write it)
// (the payload lengths come after the fields of earlier versions). --icc
// and --v5 write the data of the profile entry and of the version 5 header
// entry (without the prefix) to files, each replaced whole or not at all. A file without a profile prints count=0 (status 0); asking it for
// either output is a failure. A list that could not be made (a report, or the
// host's error record that the plug-in leaves through c32SetDLLErrInfo) ends
// with status 1 and no count. --json prints the fields as one JSON object.
#include <CLI/CLI.hpp>

#include <errno.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fields.h"
#include "host_image.h"
#include "z32host.h"

namespace {

struct {
  std::string input, icc, v5;
  bool json = false;
} g;

// Writes the entry's data to `target`. False with the reason.
bool WriteEntryData(const PropertyEntry& e, const std::string& target, std::string* error) {
  const PropertyPayload entry(e);
  const BYTE* p = entry.data();
  if (p == nullptr) {
    *error = target + ": the entry has no data";
    return false;
  }
  const uint32_t n = entry.size();
  OutputFile output;
  bool ok = output.Create(target, error);
  if (ok) {
    FILE* out = std::fopen(output.path().c_str(), "wb");
    ok = out != nullptr && std::fwrite(p, 1, n, out) == n;
    const int writeError = errno;
    ok = out != nullptr && std::fclose(out) == 0 && ok;
    if (!ok) *error = output.name() + ": cannot write: " + SystemReason(writeError);
    ok = ok && output.Commit(error);
  }
  return ok;
}

// zfeGetProperty, with what it left in the host's error record said on
// standard error and counted like a report: a list the plug-in could not
// make is no "file without a profile".
LONG GetPropertyList(Host& host, HGLOBAL block, DWORD* list) {
  const DWORD recordsBefore = c32GetDLLErrInfo(nullptr);
  const LONG result = host.fn.GetProperty(block, list);
  DWORD args[6] = {};
  if (c32GetDLLErrInfo(args) != recordsBefore) {
    ++host.reports;
    Fail("the host's error record says " + std::to_string(args[3]) + "/" + std::to_string(args[4]) + "/" +
         std::to_string(args[5]) + " error " + std::to_string(args[1]) + ": the property list could not be made");
  }
  return result;
}

void Setup(CLI::App& c) {
  c.add_option("FILE", g.input, "the BMP file whose properties to list (- for standard input)")->required();
  c.add_option("--icc", g.icc, "write the ICC profile to this file")->type_name("OUT.icc");
  c.add_option("--v5", g.v5, "write the raw version 5 header (124 bytes) to this file")->type_name("OUT.bin");
  c.add_flag("--json", g.json, "print the fields as one JSON object, the entries as an array");
}

int Props(Host& host) {
  const char* iccOut = g.icc.empty() ? nullptr : g.icc.c_str();
  const char* v5Out = g.v5.empty() ? nullptr : g.v5.c_str();
  InputFile input;
  std::string error;
  if (!input.Open(g.input, &error)) return Fail(error);
  const std::string& file = input.path();
  if (file.size() >= MAX_PATH) return Fail("file name too long: " + input.name());

  ProbedBmp bmp;
  if (int status = bmp.Open(host, input)) return status;
  HGLOBAL block = bmp.block();
  // The host names the file in the block; the list is built from that name.
  if (auto* fd = static_cast<FileData*>(GlobalLock(block))) {
    std::snprintf(fd->szFileName, MAX_PATH, "%s", file.c_str());
    GlobalUnlock(block);
  }

  DWORD list = 0;
  int status = kExitOk;
  if (GetPropertyList(host, block, &list) == 0) {
    if (host.reports > 0) {
      ExplainReport(host, input, block);
      status = kExitFailure;  // reported already
    } else {
      Fields f;
      f.Add("count", (uint32_t)0);
      f.Print(g.json);
      if (iccOut != nullptr || v5Out != nullptr) status = Fail(input.name() + " carries no profile");
    }
    return status;
  }

  PropertyList pl{};
  if (const void* p = GlobalLock(RecToHandle<HGLOBAL>(list))) {
    std::memcpy(&pl, p, sizeof pl);
    GlobalUnlock(RecToHandle<HGLOBAL>(list));
  }
  const uint32_t count = pl.dwCount < 2 ? pl.dwCount : 2;
  Fields f;
  f.Add("count", pl.dwCount);
  f.AddJson("/entries", Json::array());
  bool wroteIcc = false, wroteV5 = false;
  for (uint32_t i = 0; i < count; ++i) {
    const PropertyEntry& e = pl.entries[i];
    const std::string entry = "entry" + std::to_string(i), at = "/entries/" + std::to_string(i);
    f.Add(entry + ".id", std::to_string(e.wPropertyId), e.wPropertyId, at + "/id");
    size_t nameLength = 0;
    while (nameLength < sizeof e.szName && e.szName[nameLength] != '\0') ++nameLength;
    const std::string name(e.szName, nameLength);
    f.Add(entry + ".name", name, name, at + "/name");
    f.Add(entry + ".length", std::to_string(e.dwDataLength), e.dwDataLength, at + "/length");
    const char* out = e.wPropertyId == kPropertyIdProfile ? iccOut : e.wPropertyId == kPropertyIdV5Header ? v5Out : nullptr;
    if (out == nullptr) continue;
    if (!WriteEntryData(e, out, &error)) {
      status = Fail(error);
      continue;
    }
    (e.wPropertyId == kPropertyIdProfile ? wroteIcc : wroteV5) = true;
  }
  // The data's own lengths after the fields of earlier versions.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t n = PropertyPayload(pl.entries[i]).size();
    f.Add("entry" + std::to_string(i) + ".payloadLength", std::to_string(n), n,
          "/entries/" + std::to_string(i) + "/payloadLength");
  }
  f.Print(g.json);
  if (status == kExitOk && ((iccOut != nullptr && !wroteIcc) || (v5Out != nullptr && !wroteV5)))
    status = Fail("the list has no entry for the output asked for");

  FreePropertyList(list);
  return status;
}

}  // namespace

ZFHOST_COMMAND(props, "props", "FILE [--icc OUT.icc] [--v5 OUT.bin] [--json]",
               "print the extended property list; write the profile and the version 5 header", &Setup, &Props);
