// The settings file that remembers the save options' last choice: its
// section and keys, and what a missing file or key stands for. The save
// options dialog writes them, the write preparation reads them for a block
// that the host made, and a host that says where a choice came from (zfhost)
// reads them the same way. The file's name is string 130 of the plug-in.
#pragma once

#define BMP_SETTINGS_SECTION "ZF_BMP"
#define BMP_KEY_WINDOWS "WindowsBmp"
#define BMP_KEY_RLE "RLECompress"

// The values for a missing file or key: the Windows header, uncompressed.
constexpr int kDefaultWindowsBmp = 1;
constexpr int kDefaultRleCompress = 0;
