// Integer expressions as #if conditions, identifiers, coordinates and styles
// use them.
#include <gtest/gtest.h>

#include "rcconv_inputs.h"

namespace {

using rcconv::UnknownNames;

// One expression and its expected outcome. The error text is compared for each row, but value and
// rest are checked only when no error was raised, so a row with an error leaves them unused.
struct Case {
  const char* text;
  int64_t value;
  const char* error;  // instead of a value
  UnknownNames unknown = UnknownNames::Fail;
  // The closing end token is not counted: "1 2" gives three tokens, pos stops at 1, and 3 - 1 - 1
  // leaves 1.
  size_t rest = 0;  // tokens left after the expression
};

const Case kCases[] = {
    {"1 | 2", 3, ""},
    {"2 + 3 * 4", 14, ""},
    {"(2 + 3) * 4", 20, ""},
    {"10 - 2 - 3", 5, ""},
    {"7 / 2 % 2", 1, ""},
    {"-1", -1, ""},
    {"~0 & 0xFF", 255, ""},
    {"6 ^ 3", 5, ""},
    {"!0 + !5 + +2", 3, ""},
    {"1 | 2 & 3", 3, ""},
    {"WS_POPUP | WS_CAPTION", 0x80C00000, ""},
    {"IDCANCEL * 2", 4, ""},
    {"1 2", 1, "", UnknownNames::Fail, 1},
    {"UNKNOWN + 1", 1, "", UnknownNames::AreZero},
    {"UNKNOWN + 1", 0, "main.rc:1: error: unknown name UNKNOWN"},
    {"1 / 0", 0, "main.rc:1: error: division by zero"},
    {"5 % (1 - 1)", 0, "main.rc:1: error: division by zero"},
    {"(1", 0, "main.rc:1: error: missing )"},
    {"1 +", 0, "main.rc:1: error: unexpected end of file"},
    {"1 + , 2", 0, "main.rc:1: error: expected a number, found \",\""},
};

TEST(RcExpression, ValueWithCPrecedenceOrTheError) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::vector<rcconv::Token> t = rcconv_test::Preprocess({{"main.rc", c.text}}).tokens;
    size_t pos = 0;
    int64_t v = 0;
    // When evalExpression throws, the assignment never happens and v stays 0.
    const std::string error = rcconv_test::ErrorOf([&] { v = rcconv::evalExpression(t, pos, c.unknown); });
    EXPECT_EQ(error, c.error);
    if (error.empty()) {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(t.size() - 1 - pos, c.rest);
    }
  }
}

TEST(RcExpression, AStyleTermEndsAtTheNextBar) {
  const std::vector<rcconv::Token> t = rcconv_test::Preprocess({{"main.rc", "WS_CHILD + 1 | 2"}}).tokens;
  size_t pos = 0;
  // The operand takes in the + but stops before the bar: 0x40000000 + 1. Evaluating the whole text
  // would give 0x40000003 instead.
  EXPECT_EQ(rcconv::evalOrOperand(t, pos), 0x40000001);
  EXPECT_EQ(t[pos].text, "|");
}

}  // namespace
