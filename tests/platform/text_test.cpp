// wsprintfA and the string helpers of the single-byte code page.
#include <cstring>
#include <string>

#include "platform_util.h"

namespace {

// Formats one row and checks text and length together.
#define EXPECT_FORMAT(expected, ...)                     \
  do {                                                   \
    char b[1100];                                        \
    int n = wsprintfA(b, __VA_ARGS__);                   \
    EXPECT_STREQ(b, expected);                           \
    EXPECT_EQ(n, (int)strlen(expected)) << (expected);   \
  } while (0)

// Each row runs wsprintfA on a fresh buffer and checks the text along with the returned length,
// which leaves out the terminator.
TEST(Wsprintf, FormatsAsWindowsDoes) {
  EXPECT_FORMAT("-12|34|4294967295", "%d|%i|%u", -12, 34, 4294967295u);
  EXPECT_FORMAT("-2147483648|4000000000|beef", "%ld|%lu|%lx", (LONG)-2147483647 - 1, (DWORD)4000000000u,
                (DWORD)0xBEEF);
  EXPECT_FORMAT("ff|FF|00000ABC|0x10", "%x|%X|%08X|%#x", 255u, 255u, 0xABCu, 16u);
  // The sign counts towards the width, so -42 in five places is -0042. A minus flag overrides the
  // zero flag.
  EXPECT_FORMAT("[   42][42   ][-0042][42   ]", "[%5d][%-5d][%05d][%-05d]", 42, 42, -42, 42);
  // For strings the precision is an upper limit on characters, so %.0s prints nothing.
  EXPECT_FORMAT("[abc][    ab][ab    ][]", "[%.3s][%6s][%-6s][%.0s]", "abcdef", "ab", "ab", "x");
  EXPECT_FORMAT("ok|%|(null)", "%c%c|%%|%s", 'o', 'k', (const char*)nullptr);
  // For integers the precision is a minimum number of digits.
  EXPECT_FORMAT("0007|  x", "%.4d|%3c", 7, 'x');
  EXPECT_FORMAT("300 Pixels/Inch", "%d Pixels/Inch", 300);
}

TEST(Wsprintf, OutputStopsAt1023Characters) {
  std::string big(2000, 'x');
  std::string buf(1100, '#');
  // The first argument alone exceeds the limit, so "tail" is never reached. The terminator lands
  // at index 1023.
  EXPECT_EQ(wsprintfA(buf.data(), "%s%s", big.c_str(), "tail"), 1023);
  EXPECT_EQ(strlen(buf.c_str()), 1023u);
  EXPECT_EQ(buf[1024], '#') << "nothing written past the limit";
}

TEST(StringHelpers, CopyCompareAndStep) {
  char b[8];
  EXPECT_EQ(lstrcpynA(b, "abcdefghij", sizeof b), b);
  EXPECT_STREQ(b, "abcdefg");
  // A size of 1 has room for the terminator only.
  lstrcpynA(b, "xyz", 1);
  EXPECT_STREQ(b, "");
  EXPECT_EQ(lstrlenA(nullptr), 0);
  // The nesting relies on copy and append returning their destination.
  EXPECT_EQ(lstrlenA(lstrcatA(lstrcpyA(b, "ab"), "cd")), 4);
  EXPECT_LT(lstrcmpA("ABC", "abc"), 0);
  EXPECT_EQ(lstrcmpiA("ABC", "abc"), 0);
  EXPECT_GT(lstrcmpiA("abd", "ABC"), 0);
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, "ZFHOST.EXE", -1, "zfhost.exe", -1), CSTR_EQUAL);
  // Capitals sort before small letters once case counts; 1 means that the first string is less.
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, "ZFHOST.EXE", -1, "zfhost.exe", -1), 1);
  // Explicit lengths limit the comparison to "abc" and "ABC"; -1 takes a string up to its
  // terminator.
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, "abcdef", 3, "ABCxyz", 3), CSTR_EQUAL);
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, "ab", -1, "abc", -1), 1);
  const char* s = "a\\b";
  EXPECT_EQ(CharNextA(s), s + 1);
  EXPECT_EQ(CharNextA(s + 3), s + 3) << "stays on the terminator";
  EXPECT_EQ(CharPrevA(s, s + 2), s + 1);
  EXPECT_EQ(CharPrevA(s, s), s);
  // 0x81 starts a two-byte character in some double-byte code pages, but a single-byte page has no
  // lead bytes.
  EXPECT_FALSE(IsDBCSLeadByte(0x81));
}

}  // namespace
