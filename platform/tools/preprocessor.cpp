/*
 * Turns a resource script and the files it includes into one flat token list, resolving
 * conditionals and expanding macros on the way. Text is cut into logical lines, and each line is
 * then either obeyed as a directive or tokenized, so a macro takes effect only from its definition
 * onward. An include runs the same steps in the middle of the including file. The macro table and
 * the output are shared across that recursion, while the stack of open conditionals belongs to one
 * file. #if expressions use the same tokenizer but collect their tokens in a list of their own.
 */
#include "preprocessor.h"

#include <cctype>
#include <cstring>
#include <map>

namespace rcconv {
namespace {

struct Macro {
  // Set for a macro with a parameter list. The parameters themselves are not kept, so such a macro
  // can be defined and tested but not expanded.
  bool function = false;
  // Kept as raw text and tokenized at each use, so names inside it take the values they have at
  // that point.
  std::string body;
  std::string file;
  int line = 0;
};

// An object serves one run, because run moves the output away. The include directories and the
// reader are held by reference and must outlive it.
class Preprocessor {
 public:
  Preprocessor(const std::vector<std::string>& includeDirs, const FileReader& read)
      : includeDirs_(includeDirs), read_(read) {
    // The resource compiler's view of the world: a Windows target.
    macros_["RC_INVOKED"] = Macro{false, "1", "<built-in>", 0};
    macros_["_WIN32"] = Macro{false, "1", "<built-in>", 0};
  }

  Preprocessed run(const std::string& path) {
    std::string text;
    if (!read_(path, &text)) failUnreadable(path);
    processFile(path, text, true, 0);
    // The closing End token gives whoever reads the list a stop mark that still carries a file and
    // line for messages.
    Token end;
    end.kind = TokKind::End;
    end.file = path;
    end.line = lastLine_;
    out_.tokens.push_back(end);
    return std::move(out_);
  }

 private:
  struct Cond {
    bool active;      // this branch is being read
    bool taken;       // some branch of this #if was taken
    bool outerActive; // the enclosing text is being read
  };

  const std::vector<std::string>& includeDirs_;
  const FileReader& read_;
  std::map<std::string, Macro> macros_;
  Preprocessed out_;
  int lastLine_ = 0;
  // True while the last thing read was a string literal; tokenize uses it to decide whether the
  // next literal joins it.
  bool lastWasString_ = false;

  // Splits into logical lines (continuations joined), comments removed.
  static std::vector<std::pair<int, std::string>> logicalLines(const std::string& text) {
    std::vector<std::pair<int, std::string>> out;
    std::string cur;
    int line = 1, startLine = 1;
    bool inBlock = false;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (inBlock) {
        if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
          inBlock = false;
          ++i;
          cur += ' ';
        } else if (c == '\n') {
          ++line;
        }
        continue;
      }
      if (c == '"') {
        // Copy a string literal whole: comment markers inside it are text.
        cur += c;
        for (++i; i < text.size(); ++i) {
          cur += text[i];
          // An escaped character is copied together with its backslash, so \" does not end the
          // literal. Decoding is left to decodeString.
          if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
            cur += text[++i];
          } else if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              // A doubled quote stays doubled here; decodeString later turns it into one.
              cur += text[++i];
            } else {
              break;
            }
          } else if (text[i] == '\n') {
            ++line;
            break;
          }
        }
        continue;
      }
      if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
        inBlock = true;
        ++i;
        continue;
      }
      if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
        while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        continue;
      }
      if (c == '\\' && (i + 1 < text.size() && (text[i + 1] == '\n' || (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n')))) {
        if (text[i + 1] == '\r') ++i;
        ++i;
        ++line;
        continue;
      }
      // Dropping carriage returns makes CRLF files read like LF files.
      if (c == '\r') continue;
      if (c == '\n') {
        out.emplace_back(startLine, cur);
        cur.clear();
        ++line;
        startLine = line;
        continue;
      }
      cur += c;
    }
    // The last line may lack its newline.
    if (!cur.empty()) out.emplace_back(startLine, cur);
    return out;
  }

  // full says whether ordinary lines yield tokens; directives are obeyed either way. As conds is
  // local, each #if must be closed in the file that opened it.
  void processFile(const std::string& path, const std::string& text, bool full, int depth) {
    if (depth > 20) fail(path, 0, "#include nested too deeply");
    out_.filesRead.push_back(path);
    std::vector<Cond> conds;
    // Looking at the innermost entry is enough, because its active flag is only ever set when the
    // enclosing text is active too.
    auto active = [&] { return conds.empty() || conds.back().active; };
    for (auto& [line, raw] : logicalLines(text)) {
      lastLine_ = line;
      size_t p = raw.find_first_not_of(" \t");
      if (p != std::string::npos && raw[p] == '#') {
        std::string rest = raw.substr(p + 1);
        size_t a = rest.find_first_not_of(" \t");
        rest = a == std::string::npos ? "" : rest.substr(a);
        size_t e = 0;
        while (e < rest.size() && (isalnum((unsigned char)rest[e]) || rest[e] == '_')) ++e;
        std::string dir = rest.substr(0, e);
        std::string arg = rest.substr(e);
        size_t b = arg.find_first_not_of(" \t");
        arg = b == std::string::npos ? "" : arg.substr(b);
        while (!arg.empty() && (arg.back() == ' ' || arg.back() == '\t')) arg.pop_back();
        if (dir == "if") {
          // In skipped text the expression is not evaluated, so a malformed one there raises no
          // error. The entry is still pushed, to keep the nested #endif matched.
          bool v = active() && evalCondition(arg, path, line) != 0;
          conds.push_back({v, v, active()});
        } else if (dir == "ifdef" || dir == "ifndef") {
          std::string name = firstWord(arg);
          if (name.empty()) fail(path, line, "#" + dir + " needs a name");
          bool def = macros_.count(name) != 0;
          bool v = active() && (dir == "ifdef" ? def : !def);
          conds.push_back({v, v, active()});
        } else if (dir == "elif") {
          if (conds.empty()) fail(path, line, "#elif without #if");
          Cond& c = conds.back();
          // After "#if 0", a first "#elif 1" is read and sets taken; a second "#elif 1" then stays
          // off and its expression is not even looked at.
          bool v = c.outerActive && !c.taken && evalCondition(arg, path, line) != 0;
          c.active = v;
          c.taken = c.taken || v;
        } else if (dir == "else") {
          if (conds.empty()) fail(path, line, "#else without #if");
          Cond& c = conds.back();
          c.active = c.outerActive && !c.taken;
          // Marking the chain as taken keeps any branch after the #else inactive.
          c.taken = true;
        } else if (dir == "endif") {
          if (conds.empty()) fail(path, line, "#endif without #if");
          conds.pop_back();
        } else if (!active()) {
          // The conditionals above must be followed even in skipped text. Everything below is
          // ignored there, including #error and unknown directives.
          continue;
        } else if (dir == "define") {
          define(arg, path, line);
        } else if (dir == "undef") {
          macros_.erase(firstWord(arg));
        } else if (dir == "include") {
          include(arg, path, line, depth);
        } else if (dir == "pragma" || dir == "line" || dir.empty()) {
          // "#pragma once", "#pragma code_page(...)": nothing to do here.
        } else if (dir == "error") {
          fail(path, line, "#error " + arg);
        } else {
          fail(path, line, "unknown directive #" + dir);
        }
        continue;
      }
      // Header files (.h) give only their directives, as the resource
      // compiler reads them; C declarations in them are not resources.
      if (!full || !active()) continue;
      tokenize(raw, path, line, out_.tokens, 0);
    }
    if (!conds.empty()) fail(path, lastLine_, "#if without #endif");
  }

  // Gives an empty string when s does not begin with a letter, digit or underscore. A leading
  // digit is accepted, so define checks for that itself.
  static std::string firstWord(const std::string& s) {
    size_t e = 0;
    while (e < s.size() && (isalnum((unsigned char)s[e]) || s[e] == '_')) ++e;
    return s.substr(0, e);
  }

  void define(const std::string& arg, const std::string& file, int line) {
    std::string name = firstWord(arg);
    if (name.empty() || isdigit((unsigned char)name[0])) fail(file, line, "#define needs a name");
    Macro m;
    m.file = file;
    m.line = line;
    size_t p = name.size();
    // The parenthesis must touch the name: "F(x) x" is function-like, while "F (1)" is a plain
    // macro with the body "(1)".
    if (p < arg.size() && arg[p] == '(') {
      m.function = true;
      size_t close = arg.find(')', p);
      p = close == std::string::npos ? arg.size() : close + 1;
    }
    std::string body = arg.substr(p);
    size_t b = body.find_first_not_of(" \t");
    m.body = b == std::string::npos ? "" : body.substr(b);
    // A second definition replaces the first without complaint.
    macros_[name] = m;
  }

  void include(const std::string& arg, const std::string& file, int line, int depth) {
    if (arg.size() < 2) fail(file, line, "#include needs a file name");
    char open = arg[0];
    if (open == '<') {
      // System headers: the constants they would give are built in.
      return;
    }
    if (open != '"') fail(file, line, "#include needs \"file\" or <file>");
    size_t close = arg.find('"', 1);
    if (close == std::string::npos) fail(file, line, "unterminated #include name");
    std::string name = arg.substr(1, close - 1);
    // Scripts may spell paths with backslashes; the reader gets forward slashes.
    for (char& c : name)
      if (c == '\\') c = '/';
    // The including file's own directory comes first, then the given ones in order, and the first
    // readable candidate wins.
    std::vector<std::string> dirs{dirOf(file)};
    dirs.insert(dirs.end(), includeDirs_.begin(), includeDirs_.end());
    for (const std::string& d : dirs) {
      std::string candidate = name[0] == '/' ? name : d + "/" + name;
      std::string text;
      if (!read_(candidate, &text)) continue;
      std::string ext = upper(candidate.substr(candidate.find_last_of('.') == std::string::npos ? candidate.size() : candidate.find_last_of('.')));
      // Decided by this file's own extension, not by its includer's: a script included from a
      // header still gives its tokens. The upper-casing above makes "resource.H" count as a
      // header.
      bool full = !(ext == ".H" || ext == ".HPP" || ext == ".HH" || ext == ".C" || ext == ".CPP");
      processFile(candidate, text, full, depth + 1);
      return;
    }
    fail(file, line, "cannot find included file \"" + name + "\"");
  }

  int64_t evalCondition(const std::string& text, const std::string& file, int line) {
    // "defined X" / "defined(X)" become 1 or 0 before the expression is read.
    std::string s;
    for (size_t i = 0; i < text.size();) {
      // Both neighbours are checked, so names such as "is_defined" or "defined2" are left alone.
      // This must run before tokenizing, which would otherwise replace X by its value and lose the
      // name to look up.
      if (text.compare(i, 7, "defined") == 0 && (i == 0 || !(isalnum((unsigned char)text[i - 1]) || text[i - 1] == '_')) &&
          (i + 7 >= text.size() || !(isalnum((unsigned char)text[i + 7]) || text[i + 7] == '_'))) {
        size_t j = i + 7;
        while (j < text.size() && text[j] == ' ') ++j;
        bool paren = j < text.size() && text[j] == '(';
        if (paren) ++j;
        while (j < text.size() && text[j] == ' ') ++j;
        std::string name = firstWord(text.substr(j));
        j += name.size();
        while (j < text.size() && text[j] == ' ') ++j;
        if (paren) {
          if (j >= text.size() || text[j] != ')') fail(file, line, "defined( without )");
          ++j;
        }
        // The blanks keep the digit from running into the characters around it.
        s += macros_.count(name) ? " 1 " : " 0 ";
        i = j;
      } else {
        s += text[i++];
      }
    }
    std::vector<Token> toks;
    tokenize(s, file, line, toks, 0);
    Token end;
    end.kind = TokKind::End;
    end.file = file;
    end.line = line;
    toks.push_back(end);
    size_t pos = 0;
    int64_t v = evalExpression(toks, pos, UnknownNames::AreZero);
    // evalExpression moves pos past what it read, so anything left over, as in "1 2", is an error.
    if (toks[pos].kind != TokKind::End) fail(file, line, "cannot read the #if expression");
    return v;
  }

  // Decodes the body of a string literal (text between the quotes).
  static std::string decodeString(const std::string& body, const std::string& file, int line) {
    std::string out;
    for (size_t i = 0; i < body.size(); ++i) {
      char c = body[i];
      if (c == '"' && i + 1 < body.size() && body[i + 1] == '"') {
        out += '"';
        ++i;
      } else if (c == '\\' && i + 1 < body.size()) {
        char e = body[++i];
        switch (e) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'r': out += '\r'; break;
          case 'a': out += '\b'; break;  // the resource compiler's right-align mark
          case 'b': out += '\b'; break;
          case '\\': out += '\\'; break;
          case '"': out += '"'; break;
          case '\'': out += '\''; break;
          case 'x':
          case 'X': {
            int v = 0, n = 0;
            // Takes at most two hex digits: \x414 is 4 * 16 + 1 = 65, 'A', followed by a plain
            // '4'.
            while (n < 2 && i + 1 < body.size() && isxdigit((unsigned char)body[i + 1])) {
              char h = body[++i];
              v = v * 16 + (isdigit((unsigned char)h) ? h - '0' : (toupper(h) - 'A' + 10));
              ++n;
            }
            if (n == 0) fail(file, line, "\\x without hex digits");
            out += (char)v;
            break;
          }
          default:
            if (e >= '0' && e <= '7') {
              int v = e - '0', n = 1;
              // Up to three octal digits, the first included: \101 is (1 * 8 + 0) * 8 + 1 = 65,
              // 'A'.
              while (n < 3 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7') {
                v = v * 8 + (body[++i] - '0');
                ++n;
              }
              out += (char)v;
            } else {
              fail(file, line, std::string("unknown escape \\") + e);
            }
        }
      } else {
        out += c;
      }
    }
    return out;
  }

  // Appends to out and calls itself for macro bodies. Tokens from a macro carry the file and line
  // of its use, not of its definition.
  void tokenize(const std::string& s, const std::string& file, int line, std::vector<Token>& out, int depth) {
    // With "#define A B" and "#define B A" the expansion would never end; the depth limit turns
    // that into an error.
    if (depth > 32) fail(file, line, "macro expands into itself");
    size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
        ++i;
        continue;
      }
      Token t;
      t.file = file;
      t.line = line;
      if (c == '"' || ((c == 'L' || c == 'l') && i + 1 < s.size() && s[i + 1] == '"')) {
        // The L prefix is skipped and not recorded, so L"x" and "x" give equal tokens. Testing for
        // it before identifiers keeps L from being read as a name.
        if (c != '"') ++i;
        size_t j = i + 1;
        std::string body;
        for (;; ++j) {
          if (j >= s.size()) fail(file, line, "unterminated string");
          if (s[j] == '\\' && j + 1 < s.size()) {
            body += s[j];
            body += s[++j];
            continue;
          }
          if (s[j] == '"') {
            if (j + 1 < s.size() && s[j + 1] == '"') {
              body += "\"\"";
              ++j;
              continue;
            }
            break;
          }
          body += s[j];
        }
        t.kind = TokKind::String;
        t.text = decodeString(body, file, line);
        // Adjacent literals join into one string.
        if (!out.empty() && out.back().kind == TokKind::String && out.back().line == line && depth == 0 && lastWasString_) {
          // "ab" "cd" on one logical line becomes abcd. A literal inside a macro body starts a
          // token of its own, yet one written right after the macro's use joins the body's last
          // string.
          out.back().text += t.text;
        } else {
          out.push_back(t);
        }
        lastWasString_ = true;
        i = j + 1;
        continue;
      }
      lastWasString_ = false;
      if (isdigit((unsigned char)c)) {
        size_t j = i;
        // Only 0x changes the base; a leading zero does not mean octal, so 010 is ten.
        int base = 10;
        if (c == '0' && j + 1 < s.size() && (s[j + 1] == 'x' || s[j + 1] == 'X')) {
          base = 16;
          j += 2;
        }
        int64_t v = 0;
        size_t digits = 0;
        while (j < s.size() && isalnum((unsigned char)s[j])) {
          char d = s[j];
          int dv;
          if (isdigit((unsigned char)d)) dv = d - '0';
          else if (base == 16 && isxdigit((unsigned char)d)) dv = toupper(d) - 'A' + 10;
          else break;
          v = v * base + dv;
          ++digits;
          ++j;
        }
        while (j < s.size() && (s[j] == 'L' || s[j] == 'l' || s[j] == 'U' || s[j] == 'u')) ++j;
        // Rejects "0x" without digits and words such as "12ab". Trailing L and U suffixes were
        // skipped just before and count only in the token's text.
        if (digits == 0 || (j < s.size() && (isalnum((unsigned char)s[j]) || s[j] == '_')))
          fail(file, line, "bad number \"" + s.substr(i, j - i + 1) + "\"");
        t.kind = TokKind::Number;
        t.value = v;
        t.text = s.substr(i, j - i);
        out.push_back(t);
        i = j;
        continue;
      }
      if (isalpha((unsigned char)c) || c == '_') {
        size_t j = i;
        while (j < s.size() && (isalnum((unsigned char)s[j]) || s[j] == '_')) ++j;
        std::string word = s.substr(i, j - i);
        // i moves past the word before any expansion, so after the macro's tokens reading goes on
        // behind its name.
        i = j;
        auto m = macros_.find(word);
        if (m != macros_.end()) {
          // Fails at the use, not at the definition, so headers may define such macros freely.
          if (m->second.function) fail(file, line, "function-like macro " + word + " is not supported here");
          tokenize(m->second.body, file, line, out, depth + 1);
          continue;
        }
        t.kind = TokKind::Ident;
        t.text = word;
        out.push_back(t);
        continue;
      }
      if (strchr(",|&^+-*/~()!{}<>=%", c)) {
        t.kind = TokKind::Punct;
        // Each token holds one character: "&&" and "<=" arrive as two tokens, to be put together
        // by the expression reader.
        t.text = std::string(1, c);
        out.push_back(t);
        ++i;
        continue;
      }
      fail(file, line, std::string("unexpected character '") + c + "'");
    }
    // Reset only at the outer level: a macro ending in a string must leave the flag set for a
    // literal that follows it.
    if (depth == 0) lastWasString_ = false;
  }
};

}  // namespace

// Each call starts with a fresh macro table, so nothing defined in one script reaches the next.
Preprocessed preprocess(const std::string& path, const std::vector<std::string>& includeDirs, const FileReader& read) {
  return Preprocessor(includeDirs, read).run(path);
}

}  // namespace rcconv
