/*
 * Turns the token list into a Resources value by recursive descent. One cursor runs over the
 * tokens; parse() picks a branch from the resource type, and that branch reads its whole body up
 * to and past the closing END before the loop goes on. Numbers go through evalExpression and
 * evalOrOperand, which move the same cursor. What Resources has no field for, such as languages,
 * extended styles and help identifiers, is still parsed so that the cursor ends up in the right
 * place, then dropped. The first error throws out of parseScript, so a caller gets either the
 * complete result or none.
 */
#include "resource_script.h"

#include <set>

#include "source_text.h"
#include "win32_constants.h"

namespace rcconv {
namespace {

// Keeps references to the caller's tokens and result, so both must outlive the parser. The const
// Token& locals kept for error positions stay valid while the cursor moves on because the vector
// is not changed.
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
      // A resource starts with its identifier, then its type: in "101 DIALOG" the expression stops
      // at DIALOG, which is no operator. Macros are already expanded, so an identifier left here
      // that is no Windows constant has no numeric value.
      const Token& name = cur();
      bool named = name.kind == TokKind::Ident && win32Constants().count(name.text) == 0;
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
      // Checked only once the type is known, so that a named resource of another type is reported
      // as an unsupported type instead.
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
  // Index of the next unread token. cur() does no bounds check, so a loop that consumes tokens has
  // to stop or fail at the End token.
  size_t pos_ = 0;

  const Token& cur() const { return t_[pos_]; }
  // Only the token is folded to upper case, so w must be given in capitals. A quoted "END" is a
  // String token and does not match.
  bool isWord(const char* w) const { return cur().kind == TokKind::Ident && upper(cur().text) == w; }
  bool isPunct(const char* p) const { return cur().kind == TokKind::Punct && cur().text == p; }
  // Words and braces are interchangeable, and a block opened with one form may be closed with the
  // other.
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
  // Passes pos_ by reference, so the cursor is left on the first token after the expression.
  int64_t expr() { return evalExpression(t_, pos_, UnknownNames::Fail); }
  std::string str() {
    if (cur().kind != TokKind::String) fail(cur().file, cur().line, "expected a string" + found());
    return t_[pos_++].text;
  }
  // Consumes a comma if there is one; the result tells callers whether an optional operand
  // follows.
  bool comma() {
    if (!isPunct(",")) return false;
    ++pos_;
    return true;
  }

  // A style: terms joined by '|', each optionally preceded by NOT, applied in
  // order to the default (NOT clears the term's bits).
  uint32_t style(uint32_t base) {
    // With a base of 0x50000000, "NOT 0x10000000 | 0x00010000" first gives 0x40000000 and then
    // 0x40010000. Evaluating the whole expression at once would lose which term the NOT belongs
    // to.
    uint64_t v = base;
    for (;;) {
      bool negate = false;
      if (isWord("NOT")) {
        negate = true;
        ++pos_;
      }
      int64_t term = evalOrOperand(t_, pos_);  // one operand of '|'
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
      // Kept from before the identifier is read, so that range and duplicate errors point at the
      // start of the entry.
      const Token& at = cur();
      if (at.kind == TokKind::End) fail(at.file, at.line, "STRINGTABLE without END");
      int64_t id = expr();
      // The comma between identifier and text is optional.
      comma();
      std::string text = str();
      if (id < 0 || id > 0xFFFF) fail(at.file, at.line, "string identifier out of range");
      // The map is shared by all STRINGTABLE blocks of the script, so an identifier repeated in a
      // later block is refused too.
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
    position(d);
    if (ex && comma()) expr();  // help identifier
    const uint32_t kDefault = 0x80000000u | 0x00800000u | 0x00080000u;  // WS_POPUP | WS_BORDER | WS_SYSMENU
    bool styled = false;
    // Holds only while there is no STYLE statement: STYLE starts again from 0 and replaces this
    // value instead of adding to it.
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
        // Parsed with style() because NOT may occur here as well; the result is dropped.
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
    // Added after the loop so that a STYLE statement following CAPTION or FONT can't wipe these
    // bits. Without STYLE, a caption turns 0x80880000 into 0x80C80000, and a font then makes it
    // 0x80C80040.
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

  // Reads one control in either of two forms: the general CONTROL, which spells out class and
  // style, or a keyword from the table, which implies them. The order of operands differs: CONTROL
  // has its style before the position, the keywords have it after.
  DialogItem control(bool ex) {
    // A kind's style without a style statement, and the base that the terms
    // of a style statement are added to: the texts then start no group, the
    // radio buttons and three-state boxes are no tab stops (as windres
    // builds them for the Windows module).
    struct Kind {
      const char* word;
      const char* cls;
      uint32_t style;
      uint32_t styledBase;
      bool hasText;
    };
    const uint32_t TAB = 0x00010000u, GROUP = 0x00020000u, BORDER = 0x00800000u;
    static const Kind kinds[] = {
        {"LTEXT", "STATIC", 0x0 | GROUP, 0x0, true},
        {"RTEXT", "STATIC", 0x2 | GROUP, 0x2, true},
        {"CTEXT", "STATIC", 0x1 | GROUP, 0x1, true},
        {"PUSHBUTTON", "BUTTON", 0x0 | TAB, 0x0 | TAB, true},
        {"DEFPUSHBUTTON", "BUTTON", 0x1 | TAB, 0x1 | TAB, true},
        {"CHECKBOX", "BUTTON", 0x2 | TAB, 0x2 | TAB, true},
        {"AUTOCHECKBOX", "BUTTON", 0x3 | TAB, 0x3 | TAB, true},
        {"STATE3", "BUTTON", 0x5 | TAB, 0x5, true},
        {"AUTO3STATE", "BUTTON", 0x6 | TAB, 0x6, true},
        {"RADIOBUTTON", "BUTTON", 0x4 | TAB, 0x4, true},
        {"AUTORADIOBUTTON", "BUTTON", 0x9 | TAB, 0x9, true},
        {"GROUPBOX", "BUTTON", 0x7, 0x7, true},
        {"EDITTEXT", "EDIT", 0x0 | TAB | BORDER, 0x0 | TAB | BORDER, false},
    };
    // WS_CHILD | WS_VISIBLE, given to each control; a script can still clear either bit with NOT.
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
      // The predefined classes are brought to one spelling, so "Button" becomes "BUTTON"; other
      // class names keep the script's own case.
      if (known.count(upper(it.cls))) it.cls = upper(it.cls);
      expect(",");
      it.style = style(kChildVisible);
      expect(",");
      position(it);
      if (comma()) style(0);      // extended style
      // In a plain DIALOG a further comma stays unread, and the next control() call rejects it.
      if (ex && comma()) expr();  // help identifier
      return it;
    }
    const Kind* k = nullptr;
    for (const Kind& c : kinds)
      if (word == c.word) k = &c;
    if (!k) fail(at.file, at.line, "unsupported control " + at.text);
    it.cls = k->cls;
    // EDITTEXT has no text operand and starts directly with its identifier.
    if (k->hasText) {
      it.text = controlText();
      expect(",");
    }
    it.id = expr();
    expect(",");
    position(it);
    it.style = k->style | kChildVisible;
    if (comma()) {
      // Starts again from styledBase and discards the default set above. LTEXT alone gets
      // 0x50020000; with a style of 0x00800000 it gets 0x50800000, without the group bit.
      it.style = style(k->styledBase | kChildVisible);
      if (comma()) style(0);      // extended style
      if (ex && comma()) expr();  // help identifier
    }
    return it;
  }

  std::string controlText() {
    if (cur().kind == TokKind::String) return str();
    // A number as text is stored in decimal, so 0x10 becomes "16".
    if (cur().kind == TokKind::Number) return std::to_string(t_[pos_++].value);
    fail(cur().file, cur().line, "expected the control's text" + found());
  }

  // "x, y, cx, cy" of a dialog or a control.
  template <class Placed>
  void position(Placed& p) {
    p.x = expr();
    expect(",");
    p.y = expr();
    expect(",");
    p.cx = expr();
    expect(",");
    p.cy = expr();
  }

  void versionNumbers(uint16_t* out, const Token& at) {
    // Takes one to four numbers. Those left out keep the zeros that Version starts with: "1,2"
    // gives 1, 2, 0, 0.
    for (int i = 0; i < 4; ++i) {
      int64_t v = expr();
      if (v < 0 || v > 0xFFFF) fail(at.file, at.line, "version number out of range");
      out[i] = (uint16_t)v;
      if (!comma()) break;
    }
  }

  void versionInfo(const Token& at) {
    Version& v = r_.version;
    // Resources has room for a single version block, so a second one is an error rather than an
    // overwrite.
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
        // Evaluated only to move past the operand; the value is not kept.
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
          // An empty v.block means that no string block has been taken yet. Later blocks must
          // still parse, but their values are dropped.
          bool first = v.block.empty();
          if (first) v.block = lang;
          expectBegin();
          while (!isEnd()) {
            if (!isWord("VALUE")) fail(cur().file, cur().line, "expected VALUE" + found());
            ++pos_;
            std::string key = str();
            std::string value;
            // Strings after the key are concatenated, so "a", "b" gives "ab"; numbers are skipped.
            // A key without a value is stored with an empty string.
            while (comma()) {
              if (cur().kind == TokKind::String) value += str();
              else expr();
            }
            if (first) v.strings.emplace_back(key, value);
          }
          ++pos_;
        }
      } else if (name == "VarFileInfo") {
        // Checked for syntax only; nothing from this block reaches the result.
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
      // Steps over the END of the outer BLOCK; the inner loop left the cursor on it.
      ++pos_;
    }
    ++pos_;
  }
};

}  // namespace

Resources parseScript(const std::vector<Token>& tokens) {
  Resources r;
  ScriptParser(tokens, r).parse();
  return r;
}

}  // namespace rcconv
