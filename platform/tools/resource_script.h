// The resource-script parser: the resources that a preprocessed script
// declares. It reads what hand-written scripts use: LANGUAGE, STRINGTABLE,
// DIALOG and DIALOGEX with their controls (the default styles of each kind
// of control as the resource compiler gives them), and VERSIONINFO (the
// version numbers and the first string block). Anything else is an error
// naming the file and line.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tokens.h"

namespace rcconv {

struct DialogItem {
  std::string cls, text;
  int64_t id = 0;
  uint32_t style = 0;
  int64_t x = 0, y = 0, cx = 0, cy = 0;
};

struct Dialog {
  uint32_t id = 0;
  uint32_t style = 0;
  int64_t x = 0, y = 0, cx = 0, cy = 0;
  std::string caption, font;
  int64_t fontSize = 0;
  std::vector<DialogItem> items;
};

struct Version {
  bool present = false;
  uint16_t file[4] = {0, 0, 0, 0};
  uint16_t product[4] = {0, 0, 0, 0};
  std::string block;
  std::vector<std::pair<std::string, std::string>> strings;
};

struct Resources {
  std::map<uint32_t, std::string> strings;
  std::vector<Dialog> dialogs;
  Version version;
};

// tokens as the preprocessor gives them (ending with an End token).
Resources parseScript(const std::vector<Token>& tokens);

}  // namespace rcconv
