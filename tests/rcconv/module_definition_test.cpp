// The module-definition parser: library names, exports with and without
// ordinals, and the errors that name the file and line.
#include <gtest/gtest.h>

#include "module_definition.h"
#include "rcconv_inputs.h"

namespace {

// Flattens a parsed module into text lines that compare directly with a case's expected ones. The
// library line comes first even when the name is empty, giving "library " with its trailing space.
// Exports keep the order of m.exports, and noname is written before data, so expected lines must
// follow the same order.
std::vector<std::string> Described(const rcconv::ModuleDef& m) {
  std::vector<std::string> out{"library " + m.library};
  for (const rcconv::Export& e : m.exports) {
    std::string s = std::to_string(e.ordinal) + " " + e.name + " = " + e.symbol;
    if (e.noname) s += " noname";
    if (e.data) s += " data";
    out.push_back(s);
  }
  return out;
}

// In the second case the given ordinals are 5 and 6, so the free ones start above 5 and skip 6,
// although sixth is listed later: second, third and _decorated get 7, 8 and 9. The lines still
// follow the order of the file, not of the ordinals. CONSTANT shows up as data, while PRIVATE
// leaves no trace in the line.
const rcconv_test::LinesCase kCases[] = {
    {"names with internal names, decorated or not; two names for one symbol",
     "; exports\nLIBRARY \"Z32BMP.fio\"\nEXPORTS\n"
     "  zfDLLGetFileFmtNum = zfDLLGetFileFmtNum@0 @2\n"
     "  zfEscape=zfEscape@24 @4 ; escape\n"
     "  zfBmpGetOffsetTable = zfBmpGetOffsetTable@8 @21\n"
     "  zfeSetProperty = zfBmpGetOffsetTable@8 @ 24\n",
     {"library Z32BMP.fio", "2 zfDLLGetFileFmtNum = zfDLLGetFileFmtNum", "4 zfEscape = zfEscape",
      "21 zfBmpGetOffsetTable = zfBmpGetOffsetTable", "24 zfeSetProperty = zfBmpGetOffsetTable"}},
    {"exports without an ordinal take the free ones from the lowest given up",
     "NAME tool.exe\nDESCRIPTION \"a tool\"\nEXPORTS first @5 NONAME\n  second DATA\n  third PRIVATE\n  sixth @6\n"
     "  _decorated@8 CONSTANT\n",
     {"library tool.exe", "5 first = first noname", "7 second = second data", "8 third = third",
      "6 sixth = sixth", "9 _decorated = _decorated data"}},
    {"without any ordinal they count from 1", "EXPORTS\n  a\n  b\n", {"library ", "1 a = a", "2 b = b"}},

    {"an ordinal of 0", "EXPORTS\n  f @0\n", {"d.def:2: error: bad ordinal \"@0\""}},
    {"an ordinal that is not a number", "EXPORTS\n  f @x\n", {"d.def:2: error: bad ordinal \"@x\""}},
    {"NONAME without an ordinal", "EXPORTS\n  f NONAME\n", {"d.def:2: error: NONAME needs an ordinal"}},
    {"a name listed twice", "EXPORTS\n  f @2\n  f @3\n", {"d.def:3: error: export f listed twice"}},
    {"an ordinal used twice", "EXPORTS\n  f @2\n  g @2\n", {"d.def:3: error: ordinal 2 used twice"}},
    {"'=' without the internal name", "EXPORTS\n  f =\n", {"d.def:2: error: '=' without the internal name"}},
    {"an unknown word in an export", "EXPORTS\n  f @2 RESIDENT\n", {"d.def:2: error: unexpected \"RESIDENT\" in an export"}},
    {"an export outside EXPORTS", "LIBRARY x\n  f @2\n", {"d.def:2: error: unexpected \"f\" outside EXPORTS"}},
    {"imports", "IMPORTS\n  k.f\n", {"d.def:1: error: IMPORTS is not supported"}},
};

TEST(ModuleDefinition, GivesTheExportsOrNamesTheError) {
  for (const rcconv_test::LinesCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // A SourceError becomes a single line, so rows for good and bad input share one comparison,
    // and an error row expects no library line.
    EXPECT_EQ(rcconv_test::LinesOrError([&] { return Described(rcconv::parseModuleDefinition(c.input, "d.def")); }), c.lines);
  }
}

}  // namespace
