// Module loading: the search order, one attach per process however often a
// module is loaded, exports by name and ordinal, string resources, module
// names in DOS form, and the tables that rcconv builds from a script.
#include <cstring>
#include <filesystem>

#include "platform_facts.h"
#include "platform_util.h"
#include "zplat_module.h"

using zplat_test::Dos;
using zplat_test::ProgramDir;
using zplat_test::ScratchDir;

namespace {

// GetProcAddress gives back an untyped pointer, so these three signatures have to match TmAdd,
// TmSecret and TmCalls in the test module by hand; the casts below hide a mismatch from the
// compiler.
typedef int (*AddFn)(int, int);
typedef int (*SecretFn)(void);
typedef intptr_t (*CallsFn)(int, int*);

TEST(ModuleLoader, LoadsByBareNameOnceAndDetachesAtTheLastFree) {
  HMODULE a = LoadLibraryA("ztestmod.DLL");  // names are case-insensitive, as on Windows
  ASSERT_NE(a, nullptr) << "error " << GetLastError();
  // The handle must fit in 32 bits even where pointers have 64, so a caller that keeps it in a
  // 32-bit field loses nothing.
  EXPECT_LE((uint64_t)(uintptr_t)a, 0xFFFFFFFFu);
  HMODULE b = LoadLibraryA("ZTESTMOD");  // ".dll" is implied
  // A full path to the same file must give the same handle too: what counts is the module, not how
  // it was spelled.
  HMODULE c = LoadLibraryA(Dos(ProgramDir() + "/ZTESTMOD.dll").c_str());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  // This lookup adds no reference. If it did, the three FreeLibrary calls below would not reach
  // the detach.
  EXPECT_EQ(GetModuleHandleA("ZTESTMOD.dll"), a);
  auto calls = (CallsFn)(void*)GetProcAddress(a, "TmCalls");
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(calls(0, nullptr), 1) << "one attach for three loads";
  EXPECT_EQ((HMODULE)calls(1, nullptr), a) << "DllMain receives the instance handle";
  int detached = 0;
  // The module keeps this address and DllMain writes its detach count there, so the variable must
  // outlive the last FreeLibrary. The export itself cannot be asked afterwards, as its module is
  // gone by then.
  calls(2, &detached);
  EXPECT_TRUE(FreeLibrary(c));
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_EQ(detached, 0) << "still loaded once";
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(detached, 1);
  EXPECT_EQ(GetModuleHandleA("ZTESTMOD.dll"), nullptr);
  EXPECT_FALSE(FreeLibrary(a)) << "a freed handle is invalid";
}

TEST(ModuleLoader, ExportsByNameAndOrdinal) {
  HMODULE m = LoadLibraryA("ZTESTMOD.dll");
  ASSERT_NE(m, nullptr);
  auto add = (AddFn)(void*)GetProcAddress(m, "TmAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  // An ordinal travels as a small integer in place of the name pointer. Ordinals 1 and 4 and the
  // names TmAdd and TmTwice all lead to one function.
  EXPECT_EQ((void*)GetProcAddress(m, MAKEINTRESOURCEA(1)), (void*)add);
  EXPECT_EQ((void*)GetProcAddress(m, "TmTwice"), (void*)add) << "a second name of one function";
  EXPECT_EQ((void*)GetProcAddress(m, MAKEINTRESOURCEA(4)), (void*)add);
  auto secret = (SecretFn)(void*)GetProcAddress(m, MAKEINTRESOURCEA(5));
  ASSERT_NE(secret, nullptr);
  EXPECT_EQ(secret(), 4711);
  EXPECT_EQ(GetProcAddress(m, "TmSecret"), nullptr) << "NONAME: by ordinal only";
  // The slots run from 1 to 6: 2 and 3 are gaps among them, 7 lies just past the end and 0 lies
  // below the base.
  for (int empty : {2, 3, 7, 0}) EXPECT_EQ(GetProcAddress(m, MAKEINTRESOURCEA(empty)), nullptr) << empty;
  EXPECT_EQ(GetProcAddress(m, "TmCalls@4"), nullptr);
  EXPECT_EQ(GetProcAddress(m, "tmadd"), nullptr) << "export names are case-sensitive";
  // This is the error of the lookup just before it, so no other call may come between the two.
  EXPECT_EQ(GetLastError(), 127u);  // ERROR_PROC_NOT_FOUND
  const ZplatModule* d = zplat_module_of(m);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ordinalBase, 1);
  EXPECT_EQ(d->ordinalSlots, 6);
  EXPECT_STREQ(d->libraryName, "ZTESTMOD.dll");
  FreeLibrary(m);
}

TEST(ModuleLoader, SearchesTheProgramFolderThenTheCurrentFolder) {
  ScratchDir dir;
  char saved[MAX_PATH];
  // The current folder belongs to the whole process; it is put back at the end so that later tests
  // start where they expect to.
  ASSERT_GT(GetCurrentDirectoryA(sizeof saved, saved), 0u);
  // The copy has a name of its own, so neither the program folder nor an already loaded module can
  // answer for it.
  std::filesystem::copy_file(ProgramDir() + "/ZTESTMOD.dll", dir.file("ZCOPY.dll"));
  EXPECT_EQ(LoadLibraryA("ZCOPY.dll"), nullptr);
  EXPECT_EQ(GetLastError(), 126u);  // ERROR_MOD_NOT_FOUND
  ASSERT_TRUE(SetCurrentDirectoryA(Dos(dir.path()).c_str()));
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(sizeof cwd, cwd);
  // The folder is reported with symbolic links resolved, so the expected path must be canonical as
  // well; the temporary folder may itself be reached through a link.
  EXPECT_EQ(std::string(cwd), Dos(std::filesystem::canonical(dir.path()).string()));
  // The same call failed above; only the current folder has changed since.
  HMODULE m = LoadLibraryA("ZCOPY.dll");
  EXPECT_NE(m, nullptr);
  char name[MAX_PATH];
  DWORD n = GetModuleFileNameA(m, name, sizeof name);
  EXPECT_EQ(std::string(name, n), Dos(std::filesystem::canonical(dir.file("ZCOPY.dll")).string()));
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_TRUE(SetCurrentDirectoryA(saved));
  // A path in Unix form is taken as well, and a file missing there gives the same error as a
  // failed search.
  EXPECT_EQ(LoadLibraryA(dir.file("missing.dll").c_str()), nullptr);
  EXPECT_EQ(GetLastError(), 126u);
}

// A folder that cannot be listed to its end (a 32-bit program's readdir on
// ext4 without large-file support) may hold the module under another case:
// the load fails with that error and looks no further, instead of taking
// the module for missing or loading one from the next folder.
TEST(ModuleLoader, FolderThatCannotBeListedFailsTheLoad) {
  ScratchDir dir;
  char saved[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryA(sizeof saved, saved), 0u);
  std::filesystem::copy_file(ProgramDir() + "/ZTESTMOD.dll", dir.file("ZCOPY.dll"));
  ASSERT_TRUE(SetCurrentDirectoryA(Dos(dir.path()).c_str()));
  // The file on disk is ZCOPY.dll, so both spellings need a folder listing to be matched: the bare
  // name through the search, the other in the folder its path gives.
  for (const std::string& name : {std::string("zcopy.DLL"), dir.file("zcopy.DLL")}) {
    SCOPED_TRACE(name);
    zplat_fail_from(ZPLAT_FAULT_DIRECTORY_READ, 1);
    EXPECT_EQ(LoadLibraryA(name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), 30u);  // ERROR_READ_FAULT, not ERROR_MOD_NOT_FOUND
    zplat_reset_faults();
    // The same name loads once the fault is cleared, so the failed attempt was not remembered.
    HMODULE m = LoadLibraryA(name.c_str());
    EXPECT_NE(m, nullptr) << "listed, the folder gives it";
    EXPECT_TRUE(FreeLibrary(m));
  }
  zplat_fail_from(ZPLAT_FAULT_DIRECTORY_READ, 1);
  // The fault is still set during this load, which is why it is reset only afterwards.
  HMODULE exact = LoadLibraryA(dir.file("ZCOPY.dll").c_str());
  EXPECT_NE(exact, nullptr) << "a path with the exact name needs no listing";
  zplat_reset_faults();
  EXPECT_TRUE(FreeLibrary(exact));
  EXPECT_TRUE(SetCurrentDirectoryA(saved));
}

TEST(ModuleLoader, ProgramNameIsInDosForm) {
  char name[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, name, sizeof name);
  const std::string expected = Dos(std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_EQ(std::string(name, n), expected);
  EXPECT_EQ(GetModuleFileNameA(GetModuleHandleA(nullptr), name, sizeof name), n);
  char small[8];
  // A return value equal to the buffer size marks a cut name: 8 bytes hold 7 characters and the
  // terminating null.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small) << "cut to fit";
  EXPECT_EQ(std::string(small), expected.substr(0, 7));
  EXPECT_EQ(GetLastError(), 122u);  // ERROR_INSUFFICIENT_BUFFER
}

TEST(ModuleLoader, LoadStringCopiesWhatFits) {
  HMODULE m = LoadLibraryA("ZTESTMOD.dll");
  ASSERT_NE(m, nullptr);
  char buf[64];
  // Lengths leave out the terminating null. The ids 1, 2 and 300 are IDS_PLAIN, IDS_ESCAPES and
  // IDS_LONG of test_module.h.
  EXPECT_EQ(LoadStringA(m, 1, buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "Plain text");
  EXPECT_EQ(LoadStringA(m, 2, buf, sizeof buf), (int)strlen("Tab\there, quote \" and \"; line\nend \\ done"));
  EXPECT_STREQ(buf, "Tab\there, quote \" and \"; line\nend \\ done");
  EXPECT_EQ(LoadStringA(m, 300, buf, 5), 4);
  EXPECT_STREQ(buf, "0123");
  // The old text shows that a failed load empties the buffer instead of leaving it alone.
  strcpy(buf, "stale");
  EXPECT_EQ(LoadStringA(m, 999, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  strcpy(buf, "stale");
  // String 1 exists in the loaded module, so this failure can come only from the unknown handle.
  EXPECT_EQ(LoadStringA((HINSTANCE)(uintptr_t)0x999, 1, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  FreeLibrary(m);
}

TEST(ModuleLoader, DescriptorCarriesDialogsAndVersion) {
  HMODULE m = LoadLibraryA("ZTESTMOD.dll");
  ASSERT_NE(m, nullptr);
  const ZplatModule* d = zplat_module_of(m);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->dialogCount, 1u);
  const ZplatDialog& dlg = d->dialogs[0];
  EXPECT_EQ(dlg.id, 110u);
  EXPECT_EQ(dlg.style, (uint32_t)(DS_MODALFRAME | WS_POPUP | WS_SYSMENU | WS_CAPTION | DS_SETFONT));
  EXPECT_EQ(dlg.x, 10);
  EXPECT_EQ(dlg.cy, 90);
  EXPECT_STREQ(dlg.caption, "Sample");
  EXPECT_STREQ(dlg.fontName, "Helv");
  EXPECT_EQ(dlg.fontSize, 8);
  const uint32_t cv = WS_CHILD | WS_VISIBLE;
  // Rows stand in the order of the dialog's items, since they are compared by index. The id is
  // signed because the group box has -1; 111 is IDC_CHOICE, which is IDD_SAMPLE + 1.
  struct Item {
    const char* cls;
    const char* text;
    int id;
    uint32_t style;
  } expected[] = {
      {"BUTTON", "Group", -1, cv | BS_GROUPBOX},
      {"BUTTON", "&One", 111, cv | BS_AUTORADIOBUTTON | WS_GROUP},  // a style given: no default tab stop
      {"BUTTON", "Check", 113, cv | BS_CHECKBOX},
      {"EDIT", "", 112, cv | ES_LEFT | WS_TABSTOP | ES_AUTOHSCROLL},
      {"STATIC", "Right", 114, cv | SS_RIGHT | WS_GROUP},
      {"BUTTON", "Custom", 115, cv | BS_AUTOCHECKBOX | WS_TABSTOP},
      {"BUTTON", "OK", IDOK, cv | BS_DEFPUSHBUTTON | WS_TABSTOP},
  };
  // A wrong count must stop the test here, before the loop reads past the end of the items.
  ASSERT_EQ(dlg.itemCount, std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(dlg.items[i].windowClass, expected[i].cls);
    EXPECT_STREQ(dlg.items[i].text, expected[i].text);
    EXPECT_EQ(dlg.items[i].id, expected[i].id);
    EXPECT_EQ(dlg.items[i].style, expected[i].style);
  }
  EXPECT_EQ(dlg.items[3].x, 70);
  EXPECT_EQ(dlg.items[3].cy, 12);
  ASSERT_NE(d->version, nullptr);
  EXPECT_EQ(d->version->fileVersion[3], 4);
  EXPECT_EQ(d->version->productVersion[1], 6);
  EXPECT_EQ(d->version->productVersion[2], 0);
  EXPECT_STREQ(d->version->block, "040904b0");
  ASSERT_EQ(d->version->stringCount, 2u);
  EXPECT_STREQ(d->version->strings[0].key, "FileDescription");
  EXPECT_STREQ(d->version->strings[0].value, "Loader test module");
  FreeLibrary(m);
}

TEST(ModuleLoader, RegisteredDescriptorGetsAHandleWithoutAttach) {
  // Both objects are static because the registry keeps the pointer it is given: zplat_module_of
  // returns the address of desc itself, below.
  static const ZplatString strings[] = {{7, "seven"}};
  static const ZplatModule desc = {ZPLAT_MODULE_MAGIC, "LINKED.dll", nullptr, 0, 0, nullptr, 0,
                                   strings, 1, nullptr, 0, nullptr};
  HINSTANCE h = zplat_register_module(&desc, "/opt/linked/LINKED.dll");
  ASSERT_NE(h, nullptr);
  // Registering the same descriptor again gives the handle it already has.
  EXPECT_EQ(zplat_register_module(&desc, "/opt/linked/LINKED.dll"), h);
  EXPECT_EQ(zplat_module_of(h), &desc);
  char buf[16];
  EXPECT_EQ(LoadStringA(h, 7, buf, sizeof buf), 5);
  char name[MAX_PATH];
  GetModuleFileNameA(h, name, sizeof name);
  EXPECT_STREQ(name, "Z:\\opt\\linked\\LINKED.dll");
  EXPECT_EQ(zplat_module_of((HINSTANCE)(uintptr_t)0x4321), nullptr);
}

// rcconv refuses what it cannot read, naming the file and the line.
TEST(ResourceConverter, ReportsTheLineOfWhatItCannotRead) {
  const std::string rcconv = ProgramDir() + "/rcconv";
  if (!std::filesystem::exists(rcconv)) GTEST_SKIP() << "rcconv is not beside the tests";
  ScratchDir dir;
  // The message starts at the colon after the file name; the test puts the input's path before it.
  // The extension names the input file and also chooses between --rc and --def.
  struct Case {
    const char* name;
    const char* script;
    const char* ext;
    const char* message;
  } cases[] = {
      {"unknown type", "#define X 5\n\nX BITMAP \"a.bmp\"\n", "rc", ":3: error: unsupported resource type BITMAP"},
      {"unknown control", "1 DIALOG 0, 0, 10, 10\nBEGIN\n  LISTVIEW \"a\", 1, 0, 0, 1, 1\nEND\n", "rc",
       ":3: error: unsupported control LISTVIEW"},
      {"unknown name", "STRINGTABLE\nBEGIN\n  IDS_NOPE \"x\"\nEND\n", "rc", ":3: error: unknown name IDS_NOPE"},
      {"missing include", "\n#include \"nothere.h\"\n", "rc", ":2: error: cannot find included file"},
      {"unterminated string", "STRINGTABLE\nBEGIN\n 1 \"abc\nEND\n", "rc", ":3: error: unterminated string"},
      {"missing END", "STRINGTABLE\nBEGIN\n 1 \"abc\"\n", "rc", ":3: error: STRINGTABLE without END"},
      {"bad ordinal", "LIBRARY x\nEXPORTS\n  f @0\n", "def", ":3: error: bad ordinal"},
      {"ordinal twice", "EXPORTS\n  f @1\n  g @1\n", "def", ":3: error: ordinal 1 used twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.file(std::string("in.") + c.ext);
    zplat_test::WriteAll(in, c.script);
    // The messages go to a file because system() hands back only an exit status.
    const std::string cmd = ProgramCommand(rcconv) + (std::string(c.ext) == "rc" ? " --rc " : " --def ") + in + " --out " +
                            dir.file("out.cpp") + " 2>" + dir.file("err.txt");
    EXPECT_NE(system(cmd.c_str()), 0);
    const std::string err = zplat_test::ReadAll(dir.file("err.txt"));
    // For the first case this looks for the path of in.rc followed by ":3: error: unsupported
    // resource type BITMAP"; the empty second line counts. A script that ends too early is
    // reported at its last line, 3, not at 4.
    EXPECT_NE(err.find(in + c.message), std::string::npos) << err;
  }
}

}  // namespace
