// The dialog flags that several zfhost commands share, and the two dialogs as
// a host shows them:
//   --options / --dialog   show the dialog (convert: the save options before
//                          writing; info: the Properties dialog)
//   --click IDS            press these controls in order (IDs separated by
//                          commas; also esc, close, enter), then Escape
//   --svg OUT.svg          write the dialog as an SVG picture, in the state in
//                          which the last press was made (Linux)
// Without --click the dialog is driven from the terminal when standard input
// and output are one, and gets Escape at once otherwise (Linux); on Windows
// the real dialog waits for the user.
#pragma once
#include <string>

#include "host_image.h"
#include "zfhost.h"

struct DialogFlags {
  bool show = false;
  bool haveClick = false;
  std::string click;
  std::string svg;
};

// Takes the dialog flag at argv[i] (with its value). Returns how many
// arguments it took: 0 when argv[i] is no dialog flag, -1 after a usage
// error has been printed (its status is kExitUsage).
int TakeDialogFlag(const char* command, int argc, char** argv, int i, DialogFlags* flags);

// zfBmpShowDlgSaveOption for the block. Returns the plug-in's result (1 OK,
// 0 Cancel, -1 no dialog) and says on standard error when presses could not
// be made.
LONG ShowSaveOptions(Host& host, HGLOBAL block, const DialogFlags& flags);
// zfBmpShowDlgFileData for the block; returns its end code (0: no dialog).
LONG ShowProperties(Host& host, HGLOBAL block, const DialogFlags& flags);
// info FILE --dialog: the Properties dialog for the probed file, with the
// file's name and size in the block as a host puts them there, then
// "result=N". An exit status.
int RunPropertiesDialog(Host& host, const ProbedBmp& bmp, const char* path, const DialogFlags& flags);
