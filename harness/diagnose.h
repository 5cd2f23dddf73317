// Plain words for a failure that the plug-in reported about a file: what in
// the file's own bytes caused it (its signature, header size, bit count,
// compression, or where it ends), as far as the harness can tell.
#pragma once
#include <cstdint>
#include <string>

// `module` and `message` are those of the plug-in's last report; `size` is
// the file's length. Returns "" when nothing in the file explains it.
std::string ExplainFailure(uint32_t module, uint32_t message, const std::string& path, uint64_t size);

// The name of a BMP compression code ("BI_RLE8"), or "" for one without a name.
const char* CompressionName(uint32_t code);
