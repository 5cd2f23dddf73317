// The tokens that the preprocessor hands to the resource-script parser, and
// the integer expressions both of them read (#if conditions, identifiers,
// coordinates, styles).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace rcconv {

enum class TokKind { Ident, Number, String, Punct, End };

struct Token {
  TokKind kind = TokKind::End;
  std::string text;   // identifier, punctuation, or the decoded string
  int64_t value = 0;  // number
  std::string file;
  int line = 0;
};

// Names that are neither macros nor Windows constants: an error in a
// resource statement, 0 in an #if (as in C).
enum class UnknownNames { Fail, AreZero };

// | ^ & + - * / % and unary - ~ ! +, parentheses, numbers and the Windows
// constants, with C's precedence. Reads from t[pos] on and leaves pos after
// the expression; t ends with an End token.
int64_t evalExpression(const std::vector<Token>& t, size_t& pos, UnknownNames unknown);
// One operand of '|': the expression up to the next '|' (a term of a style).
int64_t evalOrOperand(const std::vector<Token>& t, size_t& pos);

}  // namespace rcconv
