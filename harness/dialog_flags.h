// The dialog flags that several zfhost commands share, and the two dialogs as
// a host shows them:
//   --options / --dialog   show the dialog (convert: the save options before
//                          writing; info: the Properties dialog)
//   --click CONTROLS       press these controls in order, then Escape: IDs or
//                          labels ("OK", "Cancel", "OS/2", "Run length"),
//                          separated by commas; also esc, close, enter
//   --svg OUT.svg          write the dialog as an SVG picture, in the state in
//                          which the last press was made (Linux)
// Without --click the dialog is driven from the terminal when standard input
// and output are one, and gets Escape at once otherwise (Linux); on Windows
// the real dialog waits for the user.
#pragma once
#include <string>
#include <vector>

#include "host_image.h"
#include "module_info.h"
#include "zfhost.h"

namespace CLI {
class App;
}

// The plug-in's dialog templates.
constexpr int kPropertiesDialog = 104;
constexpr int kSaveOptionsDialog = 107;

struct DialogFlags {
  bool show = false;
  std::string click;  // as given
  std::string svg;
  // The presses, labels turned into control IDs (ResolveClicks).
  std::vector<std::string> presses;
  bool haveClick() const { return !click.empty(); }
};

// Declares --click and --svg, and `showFlag` (e.g. "--options") when given.
void AddDialogFlags(CLI::App& command, DialogFlags* flags, const char* showFlag, const char* showHelp);

// Turns the labels of --click into the control IDs of dialog `templateId`.
// False after a usage error (an unknown label; its status in *status).
bool ResolveClicks(Host& host, const char* command, int templateId, DialogFlags* flags, int* status);

// The label of a control as a person reads it: without '&', case kept.
std::string PlainLabel(const std::string& label);

// zfBmpShowDlgSaveOption for the block. Returns the plug-in's result (1 OK,
// 0 Cancel, -1 no dialog) and says on standard error when presses could not
// be made, and when OK came with a report (the choice was not saved).
LONG ShowSaveOptions(Host& host, HGLOBAL block, const DialogFlags& flags);
// zfBmpShowDlgFileData for the block; returns its end code (0: no dialog).
LONG ShowProperties(Host& host, HGLOBAL block, const DialogFlags& flags);
// info FILE --dialog: the Properties dialog for the probed file, with the
// file's name and size in the block as a host puts them there, then
// "result=N". An exit status.
int RunPropertiesDialog(Host& host, const ProbedBmp& bmp, const std::string& path, const DialogFlags& flags, bool json);
