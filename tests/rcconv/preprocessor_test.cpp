// The preprocessor: what a script's directives leave of it, and the errors
// that name the file and line.
#include <gtest/gtest.h>

#include "rcconv_inputs.h"

namespace {

using rcconv::TokKind;
using rcconv_test::Files;

// The tokens as text: identifiers and punctuation as they stand, numbers by
// value, strings decoded between quotes.
std::string Spelled(const rcconv::Preprocessed& p) {
  // Quotes inside a decoded string are not escaped, so a string holding say "hi" comes out as "say
  // "hi"", and the table below expects just that. A stream with nothing before its End token gives
  // an empty string.
  std::string s;
  for (const rcconv::Token& t : p.tokens) {
    // Leaving before the separator is added keeps a trailing space out of the result.
    if (t.kind == TokKind::End) break;
    if (!s.empty()) s += ' ';
    // The value is printed and not the spelling, so 0x1F gives 31 and 10L gives 10.
    if (t.kind == TokKind::Number) s += std::to_string(t.value);
    else if (t.kind == TokKind::String) s += '"' + t.text + '"';
    else s += t.text;
  }
  return s;
}

// The keys of files must be the very paths the preprocessor asks the reader for: the script is
// plain "main.rc", a file found beside it is "./ids.h", and one found through an include folder is
// "top/ids.h". Under another key the file counts as absent.
struct Case {
  const char* what;
  Files files;
  const char* tokens;  // or the error
  std::vector<std::string> includeDirs = {};
};

// In the conditions row, (2 + 3) * 4 - 20 is 0, so D goes; NOPE is undefined, so E goes; an
// unknown name counts as 0, so the last test is 1 & (0 + 1) = 1 and F stays. The file that
// includes itself is listed twice because the script is opened as "main.rc" but its include as
// "./main.rc"; with the first entry alone the row would end in a missing file instead of the
// nesting limit.
const Case kCases[] = {
    {"plain macros expand, also inside each other",
     {{"main.rc", "#define ID 7\n#define TWICE ID ID\nTWICE X\n#undef ID\nID\n"}},
     "7 7 X ID"},
    {"conditions take one branch each",
     {{"main.rc",
       "#ifdef _WIN32\nA\n#else\nB\n#endif\n#ifndef RC_INVOKED\nC\n#endif\n"
       "#if (2 + 3) * 4 - 20\nD\n#elif defined NOPE\nE\n#elif defined(RC_INVOKED) & UNKNOWN + 1\nF\n#else\nG\n#endif\n"}},
     "A F"},
    {"a false branch hides the branches inside it",
     {{"main.rc", "#if 0\n#if 1\nX\n#else\nY\n#endif\n#else\nZ\n#endif\n"}},
     "Z"},
    {"headers give their macros but no tokens",
     {{"main.rc", "#include \"ids.h\"\nIDD\n"}, {"./ids.h", "#define IDD 104\nint f(void);\n"}},
     "104"},
    {"included scripts give their tokens in place",
     {{"main.rc", "A\n#include \"more.rc\"\nC\n"}, {"./more.rc", "B\n"}},
     "A B C"},
    {"includes are looked for beside the including file, then in the -I folders",
     {{"main.rc", "#include \"inc\\sub\\a.rc\"\n"},
      {"./inc/sub/a.rc", "#include \"ids.h\"\nIDA\n"},
      {"top/ids.h", "#define IDA 5\n"}},
     "5",
     {"top"}},
    {"system headers give nothing: their constants are built in",
     {{"main.rc", "#include <windows.h>\n#pragma code_page(1252)\nWS_POPUP\n"}},
     "WS_POPUP"},
    {"comments go, continuations join, comment markers in strings stay",
     {{"main.rc", "A // one\n/* two\nthree */ B\n\"x // y /* z\" \\\nC\r\n"}},
     "A B \"x // y /* z\" C"},
    {"string literals are decoded and adjacent ones joined",
     {{"main.rc", "\"say \"\"hi\"\"\" \"\\x41\\101\\t.\"\nL\"wide\"\n"}},
     "\"say \"hi\"AA\t.\" \"wide\""},
    {"numbers in hex and with suffixes",
     {{"main.rc", "0x1F 10L 7u\n"}},
     "31 10 7"},

    {"an unknown directive", {{"main.rc", "#pragma once\n#frobnicate\n"}}, "main.rc:2: error: unknown directive #frobnicate"},
    {"an #if left open", {{"main.rc", "#if 1\nA\n"}}, "main.rc:2: error: #if without #endif"},
    {"an #else without #if", {{"main.rc", "A\n#else\n"}}, "main.rc:2: error: #else without #if"},
    {"#error", {{"main.rc", "#if 1\n#error not for this build\n#endif\n"}}, "main.rc:2: error: #error not for this build"},
    {"an #if that is not an expression", {{"main.rc", "#if 1 == 1\n#endif\n"}}, "main.rc:1: error: cannot read the #if expression"},
    {"a file that is not there",
     {{"main.rc", "\n#include \"nope.h\"\n"}},
     "main.rc:2: error: cannot find included file \"nope.h\""},
    {"a script that cannot be read", {}, "main.rc: error: cannot read the file"},
    {"a file that includes itself", {{"main.rc", "#include \"main.rc\"\n"}, {"./main.rc", "#include \"main.rc\"\n"}},
     "./main.rc:0: error: #include nested too deeply"},
    {"a function-like macro in use",
     {{"main.rc", "#define F(x) x\nF\n"}},
     "main.rc:2: error: function-like macro F is not supported here"},
    {"a macro that expands into itself", {{"main.rc", "#define A B A\nA\n"}}, "main.rc:2: error: macro expands into itself"},
    {"a string left open", {{"main.rc", "A\n\"abc\nB\n"}}, "main.rc:2: error: unterminated string"},
    {"an unknown escape", {{"main.rc", "\"\\q\"\n"}}, "main.rc:1: error: unknown escape \\q"},
    {"a stray character", {{"main.rc", "A ; B\n"}}, "main.rc:1: error: unexpected character ';'"},
};

// A row passes on its tokens or on its error text, whichever the run produced. ErrorOf catches
// only SourceError, so another exception fails the whole test.
TEST(RcPreprocessor, LeavesTheTokensOfTheActiveTextOrNamesTheError) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Declared outside the lambda because ErrorOf returns nothing but the error text; it stays
    // empty when preprocessing throws.
    std::string got;
    std::string error = rcconv_test::ErrorOf([&] { got = Spelled(rcconv_test::Preprocess(c.files, c.includeDirs)); });
    EXPECT_EQ(error.empty() ? got : error, c.tokens);
  }
}

TEST(RcPreprocessor, ListsTheFilesItReadAndWhereEachTokenStands) {
  const Files files = {{"main.rc", "A\n#include \"ids.h\"\n\n#include \"b.rc\"\nC\n"},
                       {"./ids.h", "#define X 1\n"},
                       {"./b.rc", "\nB\n"}};
  const rcconv::Preprocessed p = rcconv_test::Preprocess(files);
  // The header is listed although it adds no token, and the order is that of the #include lines.
  EXPECT_EQ(p.filesRead, (std::vector<std::string>{"main.rc", "./ids.h", "./b.rc"}));
  // Four tokens are A, B, C and End. This must be an ASSERT, since the loop below indexes all four
  // and would run past a shorter vector.
  ASSERT_EQ(p.tokens.size(), 4u);
  const std::pair<std::string, int> where[] = {{"main.rc", 1}, {"./b.rc", 2}, {"main.rc", 5}, {"main.rc", 5}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(p.tokens[i].file, where[i].first) << "token " << i;
    EXPECT_EQ(p.tokens[i].line, where[i].second) << "token " << i;
  }
  EXPECT_EQ(p.tokens.back().kind, TokKind::End);
}

}  // namespace
