// The extended property list: the ICC colour profile and the raw version 5
// info header of a file, handed to the host as a PropertyList whose two
// entries point at length-prefixed data blocks.
//
// zfeGetProperty (the export, declared in z32bmp.h) caches the list in the
// block's hProperties; BmpBuildPropertyList makes a new one by reopening the
// file that szFileName names. The list and its blocks belong to the host once
// returned: the plug-in never frees them.
#pragma once
#include <cstdint>

#include "z32bmp.h"

// Builds a new list for the file that the block names. Returns the list's
// handle (unlocked, dwCount 2), or 0: silently when the block or the file on
// disk offers no profile, after one report when the file cannot be opened or
// read, after c32SetDLLErrInfo when the list cannot be allocated or locked,
// after one "Insufficient global memory." report when the block or a data
// block cannot be had. Nothing it took is left behind on a 0.
HGLOBAL BmpBuildPropertyList(HGLOBAL hFileData) noexcept;
