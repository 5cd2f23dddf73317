/*
 * Evaluates integer expressions straight from the token list, without building a tree. Each
 * precedence level calls the next tighter one for its operands, and parentheses lead back to the
 * loosest. All of them advance the caller's pos, which ends on the first token that does not
 * belong to the expression.
 */
#include "tokens.h"

#include <cstring>

#include "source_text.h"
#include "win32_constants.h"

namespace rcconv {
namespace {

int64_t evalUnary(const std::vector<Token>& t, size_t& pos, UnknownNames unknown);

// level 0 is '|', 1 '^', 2 '&', 3 '+ -', 4 '* / %', 5 a unary expression.
int64_t evalLevel(const std::vector<Token>& t, size_t& pos, UnknownNames unknown, int level) {
  static const char* const ops[] = {"|", "^", "&", "+-", "*/%"};
  if (level == 5) return evalUnary(t, pos, unknown);
  int64_t v = evalLevel(t, pos, unknown, level + 1);
  // Looping makes operators of one level group from the left: 10 - 4 - 3 is 3. The size test keeps
  // a longer operator such as || from matching by its first character.
  while (t[pos].kind == TokKind::Punct && t[pos].text.size() == 1 && strchr(ops[level], t[pos].text[0])) {
    char op = t[pos++].text[0];
    int64_t r = evalLevel(t, pos, unknown, level + 1);
    switch (op) {
      case '|': v |= r; break;
      case '^': v ^= r; break;
      case '&': v &= r; break;
      case '+': v += r; break;
      case '-': v -= r; break;
      case '*': v *= r; break;
      case '/':
      case '%':
        if (r == 0) fail(t[pos - 1].file, t[pos - 1].line, "division by zero");
        v = op == '/' ? v / r : v % r;
        break;
    }
  }
  return v;
}

int64_t evalUnary(const std::vector<Token>& t, size_t& pos, UnknownNames unknown) {
  const Token& k = t[pos];
  if (k.kind == TokKind::Punct && (k.text == "-" || k.text == "~" || k.text == "!" || k.text == "+")) {
    ++pos;
    // Recursion allows stacked signs, and the sign binds before any binary operator: -2 + 5 is 3.
    int64_t v = evalUnary(t, pos, unknown);
    return k.text == "-" ? -v : k.text == "~" ? ~v : k.text == "!" ? !v : v;
  }
  if (k.kind == TokKind::Punct && k.text == "(") {
    ++pos;
    int64_t v = evalLevel(t, pos, unknown, 0);
    if (t[pos].kind != TokKind::Punct || t[pos].text != ")") fail(t[pos].file, t[pos].line, "missing )");
    ++pos;
    return v;
  }
  if (k.kind == TokKind::Number) {
    ++pos;
    return k.value;
  }
  if (k.kind == TokKind::Ident) {
    // Names are looked up exactly as written; unlike keywords, they are case-sensitive.
    auto b = win32Constants().find(k.text);
    if (b != win32Constants().end()) {
      ++pos;
      return b->second;
    }
    if (unknown == UnknownNames::AreZero) {
      ++pos;
      return 0;
    }
    fail(k.file, k.line, "unknown name " + k.text);
  }
  fail(k.file, k.line, k.kind == TokKind::End ? "unexpected end of file" : "expected a number, found \"" + k.text + "\"");
}

}  // namespace

int64_t evalExpression(const std::vector<Token>& t, size_t& pos, UnknownNames unknown) {
  return evalLevel(t, pos, unknown, 0);
}

// Starting at level 1 leaves a '|' unread, so the caller can handle each term separately.
int64_t evalOrOperand(const std::vector<Token>& t, size_t& pos) { return evalLevel(t, pos, UnknownNames::Fail, 1); }

}  // namespace rcconv
