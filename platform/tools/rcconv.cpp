// rcconv: turns a module's resource script (.rc) and module definition (.def)
// into what the Linux platform layer needs to treat an ELF shared object as a
// Windows module: a C++ source with the module descriptor (exports by name and
// ordinal, string table, dialog templates, version block, entry point) and a
// linker version script that exports only the module's names.
//
//   rcconv [--rc FILE] [--def FILE] [-I DIR]... [--entry SYMBOL | --no-entry]
//          --out FILE.cpp [--map FILE.map] [--depfile FILE.d]
//
// It reads the part of the resource language that hand-written scripts use:
// #include / #define / #if(def)... of numeric identifiers, LANGUAGE,
// STRINGTABLE, DIALOG and DIALOGEX with their controls, and VERSIONINFO.
// Anything else is an error naming the file and line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct SourceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& file, int line, const std::string& message) {
  throw SourceError(file + ":" + std::to_string(line) + ": error: " + message);
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 32);
  return s;
}

bool readFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *text = ss.str();
  return true;
}

std::string dirOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// ---- constants the scripts may name ------------------------------------------

const std::map<std::string, int64_t>& builtins() {
  static const std::map<std::string, int64_t> k = {
      {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000},
      {"WS_MINIMIZE", 0x20000000}, {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000},
      {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
      {"WS_CAPTION", 0x00C00000}, {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000},
      {"WS_VSCROLL", 0x00200000}, {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000},
      {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000},
      {"WS_MINIMIZEBOX", 0x00020000}, {"WS_MAXIMIZEBOX", 0x00010000},
      {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_TOPMOST", 0x8}, {"WS_EX_TRANSPARENT", 0x20},
      {"WS_EX_TOOLWINDOW", 0x80}, {"WS_EX_CLIENTEDGE", 0x200}, {"WS_EX_CONTEXTHELP", 0x400},
      {"WS_EX_STATICEDGE", 0x20000},
      {"DS_ABSALIGN", 0x1}, {"DS_SYSMODAL", 0x2}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40},
      {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200},
      {"DS_3DLOOK", 0x4}, {"DS_FIXEDSYS", 0x8}, {"DS_NOFAILCREATE", 0x10}, {"DS_CONTROL", 0x400},
      {"DS_CENTER", 0x800}, {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000},
      {"DS_SHELLFONT", 0x48},
      {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2},
      {"BS_AUTOCHECKBOX", 0x3}, {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5},
      {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7}, {"BS_USERBUTTON", 0x8},
      {"BS_AUTORADIOBUTTON", 0x9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20},
      {"BS_TEXT", 0x0}, {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80}, {"BS_LEFT", 0x100},
      {"BS_RIGHT", 0x200}, {"BS_CENTER", 0x300}, {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800},
      {"BS_VCENTER", 0xC00}, {"BS_PUSHLIKE", 0x1000}, {"BS_MULTILINE", 0x2000},
      {"BS_NOTIFY", 0x4000}, {"BS_FLAT", 0x8000},
      {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3},
      {"SS_BLACKRECT", 0x4}, {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7},
      {"SS_GRAYFRAME", 0x8}, {"SS_WHITEFRAME", 0x9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC},
      {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12},
      {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200},
      {"SS_SUNKEN", 0x1000}, {"SS_ENDELLIPSIS", 0x4000}, {"SS_PATHELLIPSIS", 0x8000},
      {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4},
      {"ES_UPPERCASE", 0x8}, {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20},
      {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80}, {"ES_NOHIDESEL", 0x100},
      {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
      {"ES_NUMBER", 0x2000},
      {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5},
      {"IDYES", 6}, {"IDNO", 7}, {"IDCLOSE", 8}, {"IDHELP", 9},
      {"VS_FF_DEBUG", 0x1}, {"VS_FF_PRERELEASE", 0x2}, {"VS_FF_PATCHED", 0x4},
      {"VS_FF_PRIVATEBUILD", 0x8}, {"VS_FF_INFOINFERRED", 0x10}, {"VS_FF_SPECIALBUILD", 0x20},
      {"VS_FFI_FILEFLAGSMASK", 0x3F}, {"VOS_UNKNOWN", 0}, {"VOS_DOS", 0x10000},
      {"VOS_NT", 0x40000}, {"VOS__WINDOWS32", 0x4}, {"VOS_NT_WINDOWS32", 0x40004},
      {"VOS_DOS_WINDOWS32", 0x10004}, {"VFT_UNKNOWN", 0}, {"VFT_APP", 1}, {"VFT_DLL", 2},
      {"VFT_DRV", 3}, {"VFT_FONT", 4}, {"VFT_STATIC_LIB", 7}, {"VFT2_UNKNOWN", 0},
      {"LANG_NEUTRAL", 0}, {"LANG_ENGLISH", 9}, {"SUBLANG_NEUTRAL", 0}, {"SUBLANG_DEFAULT", 1},
      {"SUBLANG_ENGLISH_US", 1}, {"SUBLANG_SYS_DEFAULT", 2},
  };
  return k;
}

// ---- tokens and the preprocessor ---------------------------------------------

enum class TokKind { Ident, Number, String, Punct, End };

struct Token {
  TokKind kind = TokKind::End;
  std::string text;   // identifier, punctuation, or the decoded string
  int64_t value = 0;  // number
  std::string file;
  int line = 0;
};

struct Macro {
  bool function = false;
  std::string body;
  std::string file;
  int line = 0;
};

class Preprocessor {
 public:
  std::vector<std::string> includeDirs;
  std::vector<std::string> filesRead;
  std::vector<Token> tokens;

  Preprocessor() {
    // The resource compiler's view of the world: a Windows target.
    macros_["RC_INVOKED"] = Macro{false, "1", "<built-in>", 0};
    macros_["_WIN32"] = Macro{false, "1", "<built-in>", 0};
  }

  void run(const std::string& path) {
    processFile(path, true, 0);
    Token end;
    end.kind = TokKind::End;
    end.file = path;
    end.line = lastLine_;
    tokens.push_back(end);
  }

  const std::map<std::string, Macro>& macros() const { return macros_; }

 private:
  struct Cond {
    bool active;      // this branch is being read
    bool taken;       // some branch of this #if was taken
    bool outerActive; // the enclosing text is being read
  };

  std::map<std::string, Macro> macros_;
  int lastLine_ = 0;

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
          if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
            cur += text[++i];
          } else if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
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
    if (!cur.empty()) out.emplace_back(startLine, cur);
    return out;
  }

  void processFile(const std::string& path, bool full, int depth) {
    if (depth > 20) fail(path, 0, "#include nested too deeply");
    std::string text;
    if (!readFile(path, &text)) throw SourceError(path + ": error: cannot read the file");
    filesRead.push_back(path);
    std::vector<Cond> conds;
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
          bool v = c.outerActive && !c.taken && evalCondition(arg, path, line) != 0;
          c.active = v;
          c.taken = c.taken || v;
        } else if (dir == "else") {
          if (conds.empty()) fail(path, line, "#else without #if");
          Cond& c = conds.back();
          c.active = c.outerActive && !c.taken;
          c.taken = true;
        } else if (dir == "endif") {
          if (conds.empty()) fail(path, line, "#endif without #if");
          conds.pop_back();
        } else if (!active()) {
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
      tokenize(raw, path, line, tokens, 0);
    }
    if (!conds.empty()) fail(path, lastLine_, "#if without #endif");
  }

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
    if (p < arg.size() && arg[p] == '(') {
      m.function = true;
      size_t close = arg.find(')', p);
      p = close == std::string::npos ? arg.size() : close + 1;
    }
    std::string body = arg.substr(p);
    size_t b = body.find_first_not_of(" \t");
    m.body = b == std::string::npos ? "" : body.substr(b);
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
    for (char& c : name)
      if (c == '\\') c = '/';
    std::vector<std::string> dirs{dirOf(file)};
    dirs.insert(dirs.end(), includeDirs.begin(), includeDirs.end());
    for (const std::string& d : dirs) {
      std::string candidate = name[0] == '/' ? name : d + "/" + name;
      std::ifstream probe(candidate);
      if (!probe) continue;
      std::string ext = upper(candidate.substr(candidate.find_last_of('.') == std::string::npos ? candidate.size() : candidate.find_last_of('.')));
      bool full = !(ext == ".H" || ext == ".HPP" || ext == ".HH" || ext == ".C" || ext == ".CPP");
      processFile(candidate, full, depth + 1);
      return;
    }
    fail(file, line, "cannot find included file \"" + name + "\"");
  }

  int64_t evalCondition(const std::string& text, const std::string& file, int line) {
    // "defined X" / "defined(X)" become 1 or 0 before the expression is read.
    std::string s;
    for (size_t i = 0; i < text.size();) {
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
    int64_t v = evalExpr(toks, pos, true);
    if (toks[pos].kind != TokKind::End) fail(file, line, "cannot read the #if expression");
    return v;
  }

 public:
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

  void tokenize(const std::string& s, const std::string& file, int line, std::vector<Token>& out, int depth) {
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
        i = j;
        auto m = macros_.find(word);
        if (m != macros_.end()) {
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
        t.text = std::string(1, c);
        out.push_back(t);
        ++i;
        continue;
      }
      fail(file, line, std::string("unexpected character '") + c + "'");
    }
    if (depth == 0) lastWasString_ = false;
  }

  // Integer expressions: | ^ & + - * / % and unary - ~ !, parentheses,
  // numbers and the built-in constants. inIf: unknown names are 0 (as in C).
  static int64_t evalExpr(const std::vector<Token>& t, size_t& pos, bool inIf, int level = 0) {
    static const char* const ops[] = {"|", "^", "&", "+-", "*/%"};
    if (level == 5) return evalUnary(t, pos, inIf);
    int64_t v = evalExpr(t, pos, inIf, level + 1);
    while (t[pos].kind == TokKind::Punct && t[pos].text.size() == 1 && strchr(ops[level], t[pos].text[0])) {
      char op = t[pos++].text[0];
      int64_t r = evalExpr(t, pos, inIf, level + 1);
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

  static int64_t evalUnary(const std::vector<Token>& t, size_t& pos, bool inIf) {
    const Token& k = t[pos];
    if (k.kind == TokKind::Punct && (k.text == "-" || k.text == "~" || k.text == "!" || k.text == "+")) {
      ++pos;
      int64_t v = evalUnary(t, pos, inIf);
      return k.text == "-" ? -v : k.text == "~" ? ~v : k.text == "!" ? !v : v;
    }
    if (k.kind == TokKind::Punct && k.text == "(") {
      ++pos;
      int64_t v = evalExpr(t, pos, inIf);
      if (t[pos].kind != TokKind::Punct || t[pos].text != ")") fail(t[pos].file, t[pos].line, "missing )");
      ++pos;
      return v;
    }
    if (k.kind == TokKind::Number) {
      ++pos;
      return k.value;
    }
    if (k.kind == TokKind::Ident) {
      auto b = builtins().find(k.text);
      if (b != builtins().end()) {
        ++pos;
        return b->second;
      }
      if (inIf) {
        ++pos;
        return 0;
      }
      fail(k.file, k.line, "unknown name " + k.text);
    }
    fail(k.file, k.line, k.kind == TokKind::End ? "unexpected end of file" : "expected a number, found \"" + k.text + "\"");
  }

 private:
  bool lastWasString_ = false;
};

// ---- the resource script -----------------------------------------------------

struct DialogItem {
  std::string cls, text;
  int64_t id = 0;
  uint32_t style = 0;
  int64_t x = 0, y = 0, cx = 0, cy = 0;
};

struct Dialog {
  uint32_t id = 0;
  uint32_t style = 0;
  int64_t x = 0, y = 0, cx = 0, cy = 0;
  std::string caption, font;
  int64_t fontSize = 0;
  std::vector<DialogItem> items;
};

struct Version {
  bool present = false;
  uint16_t file[4] = {0, 0, 0, 0};
  uint16_t product[4] = {0, 0, 0, 0};
  std::string block;
  std::vector<std::pair<std::string, std::string>> strings;
};

struct Resources {
  std::map<uint32_t, std::string> strings;
  std::vector<Dialog> dialogs;
  Version version;
};

class ScriptParser {
 public:
  ScriptParser(const std::vector<Token>& t, Resources& r) : t_(t), r_(r) {}

  void parse() {
    while (cur().kind != TokKind::End) {
      if (isWord("LANGUAGE")) {
        ++pos_;
        expr();
        expect(",");
        expr();
        continue;
      }
      if (isWord("STRINGTABLE")) {
        ++pos_;
        stringTable();
        continue;
      }
      const Token& name = cur();
      bool named = name.kind == TokKind::Ident && builtins().count(name.text) == 0;
      if (name.kind == TokKind::String) fail(name.file, name.line, "a resource name in quotes is not supported");
      int64_t id = 0;
      std::string nameText = name.text;
      if (named) {
        ++pos_;
      } else {
        id = expr();
      }
      const Token& type = cur();
      if (type.kind != TokKind::Ident) fail(type.file, type.line, "expected a resource type after the name");
      std::string kind = upper(type.text);
      ++pos_;
      if (named && (kind == "DIALOG" || kind == "DIALOGEX" || kind == "VERSIONINFO"))
        fail(name.file, name.line, "resource name " + nameText + " is not a defined number");
      if (id < 0 || id > 0xFFFF) fail(name.file, name.line, "resource identifier out of range");
      if (kind == "DIALOG" || kind == "DIALOGEX") {
        dialog((uint32_t)id, kind == "DIALOGEX", name);
      } else if (kind == "VERSIONINFO") {
        versionInfo(name);
      } else {
        fail(type.file, type.line, "unsupported resource type " + type.text);
      }
    }
  }

 private:
  const std::vector<Token>& t_;
  Resources& r_;
  size_t pos_ = 0;

  const Token& cur() const { return t_[pos_]; }
  bool isWord(const char* w) const { return cur().kind == TokKind::Ident && upper(cur().text) == w; }
  bool isPunct(const char* p) const { return cur().kind == TokKind::Punct && cur().text == p; }
  bool isBegin() const { return isWord("BEGIN") || isPunct("{"); }
  bool isEnd() const { return isWord("END") || isPunct("}"); }

  void expect(const char* p) {
    if (!isPunct(p)) fail(cur().file, cur().line, std::string("expected '") + p + "'" + found());
    ++pos_;
  }
  std::string found() const {
    if (cur().kind == TokKind::End) return ", found the end of the file";
    return ", found \"" + cur().text + "\"";
  }
  void expectBegin() {
    if (!isBegin()) fail(cur().file, cur().line, "expected BEGIN" + found());
    ++pos_;
  }
  int64_t expr() { return Preprocessor::evalExpr(t_, pos_, false); }
  std::string str() {
    if (cur().kind != TokKind::String) fail(cur().file, cur().line, "expected a string" + found());
    return t_[pos_++].text;
  }
  bool comma() {
    if (!isPunct(",")) return false;
    ++pos_;
    return true;
  }

  // A style: terms joined by '|', each optionally preceded by NOT, applied in
  // order to the default (NOT clears the term's bits).
  uint32_t style(uint32_t base) {
    uint64_t v = base;
    for (;;) {
      bool negate = false;
      if (isWord("NOT")) {
        negate = true;
        ++pos_;
      }
      int64_t term = Preprocessor::evalExpr(t_, pos_, false, 1);  // one operand of '|'
      v = negate ? (v & ~(uint64_t)term) : (v | (uint64_t)term);
      if (!isPunct("|")) break;
      ++pos_;
    }
    return (uint32_t)v;
  }

  void skipMemoryOptions() {
    static const std::set<std::string> k = {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE",
                                            "PRELOAD", "LOADONCALL", "SHARED", "NONSHARED"};
    while (cur().kind == TokKind::Ident && k.count(upper(cur().text))) ++pos_;
  }

  // LANGUAGE, CHARACTERISTICS and VERSION may qualify any resource.
  bool optionalStatement() {
    if (isWord("LANGUAGE")) {
      ++pos_;
      expr();
      expect(",");
      expr();
      return true;
    }
    if (isWord("CHARACTERISTICS") || isWord("VERSION")) {
      ++pos_;
      expr();
      return true;
    }
    return false;
  }

  void stringTable() {
    skipMemoryOptions();
    while (optionalStatement()) {
    }
    expectBegin();
    while (!isEnd()) {
      const Token& at = cur();
      if (at.kind == TokKind::End) fail(at.file, at.line, "STRINGTABLE without END");
      int64_t id = expr();
      comma();
      std::string text = str();
      if (id < 0 || id > 0xFFFF) fail(at.file, at.line, "string identifier out of range");
      if (r_.strings.count((uint32_t)id)) fail(at.file, at.line, "string " + std::to_string(id) + " defined twice");
      r_.strings[(uint32_t)id] = text;
    }
    ++pos_;
  }

  void dialog(uint32_t id, bool ex, const Token& at) {
    for (const Dialog& d : r_.dialogs)
      if (d.id == id) fail(at.file, at.line, "dialog " + std::to_string(id) + " defined twice");
    Dialog d;
    d.id = id;
    skipMemoryOptions();
    d.x = expr();
    expect(",");
    d.y = expr();
    expect(",");
    d.cx = expr();
    expect(",");
    d.cy = expr();
    if (ex && comma()) expr();  // help identifier
    const uint32_t kDefault = 0x80000000u | 0x00800000u | 0x00080000u;  // WS_POPUP | WS_BORDER | WS_SYSMENU
    bool styled = false;
    uint32_t s = kDefault;
    bool caption = false, font = false;
    while (!isBegin()) {
      if (cur().kind == TokKind::End) fail(cur().file, cur().line, "dialog without BEGIN");
      if (isWord("STYLE")) {
        ++pos_;
        s = style(0);
        styled = true;
      } else if (isWord("EXSTYLE")) {
        ++pos_;
        style(0);
      } else if (isWord("CAPTION")) {
        ++pos_;
        d.caption = str();
        caption = true;
      } else if (isWord("FONT")) {
        ++pos_;
        d.fontSize = expr();
        expect(",");
        d.font = str();
        font = true;
        // DIALOGEX: weight, italic, character set.
        while (comma()) expr();
      } else if (isWord("MENU") || isWord("CLASS")) {
        ++pos_;
        ++pos_;  // a name or string
      } else if (!optionalStatement()) {
        fail(cur().file, cur().line, "unknown dialog statement \"" + cur().text + "\"");
      }
    }
    (void)styled;
    if (caption) s |= 0x00C00000u;  // WS_CAPTION
    if (font) s |= 0x40u;           // DS_SETFONT
    d.style = s;
    ++pos_;
    while (!isEnd()) {
      if (cur().kind == TokKind::End) fail(cur().file, cur().line, "dialog without END");
      d.items.push_back(control(ex));
    }
    ++pos_;
    r_.dialogs.push_back(d);
  }

  DialogItem control(bool ex) {
    struct Kind {
      const char* word;
      const char* cls;
      uint32_t style;
      bool hasText;
    };
    const uint32_t TAB = 0x00010000u, GROUP = 0x00020000u, BORDER = 0x00800000u;
    static const Kind kinds[] = {
        {"LTEXT", "STATIC", 0x0 | GROUP, true},
        {"RTEXT", "STATIC", 0x2 | GROUP, true},
        {"CTEXT", "STATIC", 0x1 | GROUP, true},
        {"PUSHBUTTON", "BUTTON", 0x0 | TAB, true},
        {"DEFPUSHBUTTON", "BUTTON", 0x1 | TAB, true},
        {"CHECKBOX", "BUTTON", 0x2 | TAB, true},
        {"AUTOCHECKBOX", "BUTTON", 0x3 | TAB, true},
        {"STATE3", "BUTTON", 0x5 | TAB, true},
        {"AUTO3STATE", "BUTTON", 0x6 | TAB, true},
        {"RADIOBUTTON", "BUTTON", 0x4 | TAB, true},
        {"AUTORADIOBUTTON", "BUTTON", 0x9 | TAB, true},
        {"GROUPBOX", "BUTTON", 0x7, true},
        {"EDITTEXT", "EDIT", 0x0 | TAB | BORDER, false},
    };
    const uint32_t kChildVisible = 0x40000000u | 0x10000000u;
    const Token& at = cur();
    if (at.kind != TokKind::Ident) fail(at.file, at.line, "expected a control" + found());
    std::string word = upper(at.text);
    ++pos_;
    DialogItem it;
    if (word == "CONTROL") {
      it.text = controlText();
      expect(",");
      it.id = expr();
      expect(",");
      if (cur().kind == TokKind::String) {
        it.cls = cur().text;
        ++pos_;
      } else if (cur().kind == TokKind::Ident) {
        it.cls = cur().text;
        ++pos_;
      } else {
        fail(cur().file, cur().line, "expected a window class" + found());
      }
      static const std::set<std::string> known = {"BUTTON", "STATIC", "EDIT", "LISTBOX", "COMBOBOX", "SCROLLBAR"};
      if (known.count(upper(it.cls))) it.cls = upper(it.cls);
      expect(",");
      it.style = style(kChildVisible);
      expect(",");
      position(it);
      if (comma()) style(0);      // extended style
      if (ex && comma()) expr();  // help identifier
      return it;
    }
    const Kind* k = nullptr;
    for (const Kind& c : kinds)
      if (word == c.word) k = &c;
    if (!k) fail(at.file, at.line, "unsupported control " + at.text);
    it.cls = k->cls;
    if (k->hasText) {
      it.text = controlText();
      expect(",");
    }
    it.id = expr();
    expect(",");
    position(it);
    it.style = k->style | kChildVisible;
    if (comma()) {
      it.style = style(it.style);
      if (comma()) style(0);      // extended style
      if (ex && comma()) expr();  // help identifier
    }
    return it;
  }

  std::string controlText() {
    if (cur().kind == TokKind::String) return str();
    if (cur().kind == TokKind::Number) return std::to_string(t_[pos_++].value);
    fail(cur().file, cur().line, "expected the control's text" + found());
  }

  void position(DialogItem& it) {
    it.x = expr();
    expect(",");
    it.y = expr();
    expect(",");
    it.cx = expr();
    expect(",");
    it.cy = expr();
  }

  void versionNumbers(uint16_t* out, const Token& at) {
    for (int i = 0; i < 4; ++i) {
      int64_t v = expr();
      if (v < 0 || v > 0xFFFF) fail(at.file, at.line, "version number out of range");
      out[i] = (uint16_t)v;
      if (!comma()) break;
    }
  }

  void versionInfo(const Token& at) {
    Version& v = r_.version;
    if (v.present) fail(at.file, at.line, "a second VERSIONINFO");
    v.present = true;
    while (!isBegin()) {
      const Token& k = cur();
      if (k.kind == TokKind::End) fail(k.file, k.line, "VERSIONINFO without BEGIN");
      std::string w = upper(k.text);
      ++pos_;
      if (w == "FILEVERSION") {
        versionNumbers(v.file, k);
      } else if (w == "PRODUCTVERSION") {
        versionNumbers(v.product, k);
      } else if (w == "FILEFLAGSMASK" || w == "FILEFLAGS" || w == "FILEOS" || w == "FILETYPE" || w == "FILESUBTYPE") {
        expr();
      } else {
        fail(k.file, k.line, "unknown VERSIONINFO statement \"" + k.text + "\"");
      }
    }
    ++pos_;
    while (!isEnd()) {
      if (!isWord("BLOCK")) fail(cur().file, cur().line, "expected BLOCK" + found());
      ++pos_;
      std::string name = str();
      expectBegin();
      if (name == "StringFileInfo") {
        while (!isEnd()) {
          if (!isWord("BLOCK")) fail(cur().file, cur().line, "expected BLOCK" + found());
          ++pos_;
          std::string lang = str();
          bool first = v.block.empty();
          if (first) v.block = lang;
          expectBegin();
          while (!isEnd()) {
            if (!isWord("VALUE")) fail(cur().file, cur().line, "expected VALUE" + found());
            ++pos_;
            std::string key = str();
            std::string value;
            while (comma()) {
              if (cur().kind == TokKind::String) value += str();
              else expr();
            }
            if (first) v.strings.emplace_back(key, value);
          }
          ++pos_;
        }
      } else if (name == "VarFileInfo") {
        while (!isEnd()) {
          if (!isWord("VALUE")) fail(cur().file, cur().line, "expected VALUE" + found());
          ++pos_;
          str();
          while (comma()) {
            if (cur().kind == TokKind::String) str();
            else expr();
          }
        }
      } else {
        fail(cur().file, cur().line, "unknown version block \"" + name + "\"");
      }
      ++pos_;
    }
    ++pos_;
  }
};

// ---- the module definition ---------------------------------------------------

struct Export {
  std::string name;    // exported name
  std::string symbol;  // C symbol it stands for
  int ordinal = -1;
  bool noname = false;
  bool data = false;
  int line = 0;
};

struct ModuleDef {
  std::string library;
  std::vector<Export> exports;
};

std::vector<std::string> defWords(const std::string& line) {
  // Words split at blanks and around '='; quoted words keep their blanks.
  std::vector<std::string> w;
  std::string cur;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      size_t close = line.find('"', i + 1);
      if (close == std::string::npos) close = line.size();
      cur += line.substr(i + 1, close - i - 1);
      i = close;
    } else if (c == ' ' || c == '\t' || c == '=') {
      if (!cur.empty()) w.push_back(cur);
      cur.clear();
      if (c == '=') w.push_back("=");
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) w.push_back(cur);
  return w;
}

// "name@8" -> "name": the decoration of a __stdcall symbol is a Windows matter.
std::string undecorate(const std::string& s) {
  size_t at = s.find('@', 1);
  return at == std::string::npos ? s : s.substr(0, at);
}

ModuleDef parseDef(const std::string& path) {
  std::string text;
  if (!readFile(path, &text)) throw SourceError(path + ": error: cannot read the file");
  ModuleDef m;
  bool inExports = false;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    size_t semi = line.find(';');
    if (semi != std::string::npos) line.erase(semi);
    std::vector<std::string> w = defWords(line);
    if (w.empty()) continue;
    std::string key = upper(w[0]);
    if (key == "LIBRARY" || key == "NAME") {
      inExports = false;
      if (w.size() >= 2 && w[1].find('=') == std::string::npos && upper(w[1]) != "BASE") m.library = w[1];
      continue;
    }
    if (key == "EXPORTS") {
      inExports = true;
      w.erase(w.begin());
      if (w.empty()) continue;
    } else if (key == "DESCRIPTION" || key == "VERSION" || key == "HEAPSIZE" || key == "STACKSIZE" || key == "STUB") {
      inExports = false;
      continue;
    } else if (key == "IMPORTS" || key == "SECTIONS" || key == "SEGMENTS") {
      fail(path, n, w[0] + " is not supported");
    } else if (!inExports) {
      fail(path, n, "unexpected \"" + w[0] + "\" outside EXPORTS");
    }
    Export e;
    e.line = n;
    size_t i = 0;
    e.name = w[i++];
    e.symbol = undecorate(e.name);
    if (i < w.size() && w[i] == "=") {
      if (++i >= w.size()) fail(path, n, "'=' without the internal name");
      e.symbol = undecorate(w[i++]);
    }
    for (; i < w.size(); ++i) {
      std::string k = upper(w[i]);
      if (w[i][0] == '@') {
        std::string num = w[i].substr(1);
        if (num.empty() && i + 1 < w.size()) num = w[++i];
        char* end = nullptr;
        long v = strtol(num.c_str(), &end, 10);
        if (num.empty() || *end || v < 1 || v > 0xFFFF) fail(path, n, "bad ordinal \"" + w[i] + "\"");
        e.ordinal = (int)v;
      } else if (k == "NONAME") {
        e.noname = true;
      } else if (k == "DATA" || k == "CONSTANT") {
        e.data = true;
      } else if (k == "PRIVATE") {
        // Only the import library cares.
      } else {
        fail(path, n, "unexpected \"" + w[i] + "\" in an export");
      }
    }
    if (e.noname && e.ordinal < 0) fail(path, n, "NONAME needs an ordinal");
    if (e.name.find('@', 1) != std::string::npos) e.name = undecorate(e.name);
    for (const Export& o : m.exports) {
      if (o.name == e.name) fail(path, n, "export " + e.name + " listed twice");
      if (e.ordinal >= 0 && o.ordinal == e.ordinal) fail(path, n, "ordinal " + std::to_string(e.ordinal) + " used twice");
    }
    m.exports.push_back(e);
  }
  // Exports without an ordinal take the lowest free ones, from the base up.
  int base = 0x10000;
  for (const Export& e : m.exports)
    if (e.ordinal >= 0 && e.ordinal < base) base = e.ordinal;
  if (base == 0x10000) base = 1;
  std::set<int> used;
  for (const Export& e : m.exports)
    if (e.ordinal >= 0) used.insert(e.ordinal);
  int next = base;
  for (Export& e : m.exports) {
    if (e.ordinal >= 0) continue;
    while (used.count(next)) ++next;
    e.ordinal = next;
    used.insert(next);
  }
  return m;
}

// ---- output ------------------------------------------------------------------

std::string cstr(const std::string& s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += (char)c;
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      o += (char)c;
    } else {
      char b[8];
      snprintf(b, sizeof b, "\\%03o", c);
      o += b;
    }
  }
  return o + "\"";
}

std::string generate(const Resources& r, const ModuleDef& m, const std::string& rcPath, const std::string& defPath,
                     const std::string& entry, bool noEntry) {
  std::ostringstream o;
  o << "// Generated by rcconv from " << (rcPath.empty() ? "(no script)" : rcPath) << " and "
    << (defPath.empty() ? "(no module definition)" : defPath) << ". Do not edit.\n";
  o << "#include \"zplat_module.h\"\n\n";
  std::set<std::string> declared;
  for (const Export& e : m.exports) {
    if (!declared.insert(e.symbol).second) continue;
    if (e.data) o << "extern \"C\" char " << e.symbol << ";\n";
    else o << "extern \"C\" void " << e.symbol << "();\n";
  }
  std::string entryExpr = "nullptr";
  if (!noEntry) {
    if (!entry.empty()) {
      o << "extern \"C\" BOOL " << entry << "(HINSTANCE, DWORD, LPVOID);\n";
      entryExpr = entry;
    } else {
      // A module's own DllMain when it has one: a weak reference that stays
      // null otherwise, resolved at link time only.
      o << "extern \"C\" __attribute__((weak, visibility(\"hidden\"))) BOOL DllMain(HINSTANCE, DWORD, LPVOID);\n";
      entryExpr = "DllMain";
    }
  }
  o << "\nnamespace {\n";
  int minOrd = 0, maxOrd = -1;
  if (!m.exports.empty()) {
    o << "const ZplatExport kExports[] = {\n";
    minOrd = 0x10000;
    for (const Export& e : m.exports) {
      o << "  {" << e.ordinal << ", " << (e.noname ? std::string("nullptr") : cstr(e.name)) << ", (void*)&" << e.symbol
        << "},\n";
      if (e.ordinal < minOrd) minOrd = e.ordinal;
      if (e.ordinal > maxOrd) maxOrd = e.ordinal;
    }
    o << "};\n";
  }
  if (!r.strings.empty()) {
    o << "const ZplatString kStrings[] = {\n";
    for (auto& [id, text] : r.strings) o << "  {" << id << ", " << cstr(text) << "},\n";
    o << "};\n";
  }
  for (const Dialog& d : r.dialogs) {
    if (d.items.empty()) continue;
    o << "const ZplatDialogItem kDialog" << d.id << "Items[] = {\n";
    for (const DialogItem& it : d.items) {
      char style[16];
      snprintf(style, sizeof style, "0x%08Xu", it.style);
      o << "  {" << cstr(it.cls) << ", " << cstr(it.text) << ", " << it.id << ", " << style << ", " << it.x << ", "
        << it.y << ", " << it.cx << ", " << it.cy << "},\n";
    }
    o << "};\n";
  }
  if (!r.dialogs.empty()) {
    o << "const ZplatDialog kDialogs[] = {\n";
    for (const Dialog& d : r.dialogs) {
      char style[16];
      snprintf(style, sizeof style, "0x%08Xu", d.style);
      o << "  {" << d.id << ", " << style << ", " << d.x << ", " << d.y << ", " << d.cx << ", " << d.cy << ", "
        << cstr(d.caption) << ", " << cstr(d.font) << ", " << d.fontSize << ", "
        << (d.items.empty() ? std::string("nullptr") : "kDialog" + std::to_string(d.id) + "Items") << ", "
        << d.items.size() << "},\n";
    }
    o << "};\n";
  }
  if (r.version.present) {
    const Version& v = r.version;
    if (!v.strings.empty()) {
      o << "const ZplatVersionString kVersionStrings[] = {\n";
      for (auto& [k, val] : v.strings) o << "  {" << cstr(k) << ", " << cstr(val) << "},\n";
      o << "};\n";
    }
    o << "const ZplatVersion kVersion = {{" << v.file[0] << ", " << v.file[1] << ", " << v.file[2] << ", " << v.file[3]
      << "}, {" << v.product[0] << ", " << v.product[1] << ", " << v.product[2] << ", " << v.product[3] << "}, "
      << cstr(v.block) << ", " << (v.strings.empty() ? "nullptr" : "kVersionStrings") << ", " << v.strings.size()
      << "};\n";
  }
  o << "}  // namespace\n\n";
  o << "extern \"C\" __attribute__((visibility(\"default\"))) const ZplatModule zplat_module = {\n";
  o << "  ZPLAT_MODULE_MAGIC,\n";
  o << "  " << cstr(m.library) << ",\n";
  o << "  " << entryExpr << ",\n";
  o << "  " << (maxOrd >= 0 ? minOrd : 0) << ", " << (maxOrd >= 0 ? maxOrd - minOrd + 1 : 0) << ",\n";
  o << "  " << (m.exports.empty() ? "nullptr" : "kExports") << ", " << m.exports.size() << ",\n";
  o << "  " << (r.strings.empty() ? "nullptr" : "kStrings") << ", " << r.strings.size() << ",\n";
  o << "  " << (r.dialogs.empty() ? "nullptr" : "kDialogs") << ", " << r.dialogs.size() << ",\n";
  o << "  " << (r.version.present ? "&kVersion" : "nullptr") << ",\n";
  o << "};\n";
  return o.str();
}

std::string versionScript(const ModuleDef& m) {
  std::ostringstream o;
  o << "/* Generated by rcconv: the module's exports and its descriptor, nothing else. */\n{\n  global:\n";
  o << "    zplat_module;\n";
  std::set<std::string> done;
  for (const Export& e : m.exports)
    if (done.insert(e.symbol).second) o << "    " << e.symbol << ";\n";
  o << "  local:\n    *;\n};\n";
  return o.str();
}

std::string depEscape(const std::string& s) {
  std::string o;
  for (char c : s) {
    if (c == ' ' || c == '#') o += '\\';
    if (c == '$') o += '$';
    o += c;
  }
  return o;
}

bool writeIfChanged(const std::string& path, const std::string& text) {
  std::string old;
  if (readFile(path, &old) && old == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return (bool)out;
}

int usage() {
  fprintf(stderr,
          "usage: rcconv [--rc FILE.rc] [--def FILE.def] [-I DIR]... [--entry SYMBOL | --no-entry]\n"
          "              --out FILE.cpp [--map FILE.map] [--depfile FILE.d]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string rc, def, out, map, depfile, entry;
  bool noEntry = false;
  std::vector<std::string> includes;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string* dst) {
      if (i + 1 >= argc) return false;
      *dst = argv[++i];
      return true;
    };
    bool ok = true;
    if (a == "--rc") ok = value(&rc);
    else if (a == "--def") ok = value(&def);
    else if (a == "--out") ok = value(&out);
    else if (a == "--map") ok = value(&map);
    else if (a == "--depfile") ok = value(&depfile);
    else if (a == "--entry") ok = value(&entry);
    else if (a == "--no-entry") noEntry = true;
    else if (a == "-I") {
      std::string d;
      ok = value(&d);
      includes.push_back(d);
    } else if (a.rfind("-I", 0) == 0) includes.push_back(a.substr(2));
    else ok = false;
    if (!ok) return usage();
  }
  if (out.empty()) return usage();
  try {
    Resources res;
    std::vector<std::string> deps;
    if (!rc.empty()) {
      Preprocessor pp;
      pp.includeDirs = includes;
      pp.run(rc);
      ScriptParser(pp.tokens, res).parse();
      deps = pp.filesRead;
    }
    ModuleDef m;
    if (!def.empty()) {
      m = parseDef(def);
      deps.push_back(def);
    }
    if (!writeIfChanged(out, generate(res, m, rc, def, entry, noEntry))) {
      fprintf(stderr, "rcconv: cannot write %s\n", out.c_str());
      return 1;
    }
    if (!map.empty() && !writeIfChanged(map, versionScript(m))) {
      fprintf(stderr, "rcconv: cannot write %s\n", map.c_str());
      return 1;
    }
    if (!depfile.empty()) {
      std::string d = depEscape(out) + ":";
      for (const std::string& f : deps) d += " " + depEscape(f);
      d += "\n";
      if (!writeIfChanged(depfile, d)) {
        fprintf(stderr, "rcconv: cannot write %s\n", depfile.c_str());
        return 1;
      }
    }
  } catch (const SourceError& e) {
    fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
