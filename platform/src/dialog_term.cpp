// The interactive driver: the running dialog drawn on a terminal as a grid of
// character cells (4 x 8 dialog units each) and driven by keys, and the same
// picture as plain text for tests.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "dialog_internal.h"

namespace zdlg {

char AccessKey(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

std::string DisplayText(const Window* w, int* underlineAt) {
  if (underlineAt) *underlineAt = -1;
  const bool noPrefix = w->kind == Kind::Edit || (w->kind == Kind::Static && (w->style & SS_NOPREFIX));
  if (noPrefix) return w->text;
  std::string out;
  for (size_t i = 0; i < w->text.size(); ++i) {
    const char c = w->text[i];
    if (c == '&' && i + 1 < w->text.size()) {
      ++i;
      if (w->text[i] != '&' && underlineAt && *underlineAt < 0) *underlineAt = static_cast<int>(out.size());
      out += w->text[i];
      continue;
    }
    if (c != '&') out += c;
  }
  return out;
}

namespace {

enum : uint8_t { kBold = 1, kDim = 2, kUnder = 4, kReverse = 8 };

constexpr int kCellW = 4 * kPixelsPerDuX;  // pixels per character cell
constexpr int kCellH = 8 * kPixelsPerDuY;

struct Cell {
  char c = ' ';
  uint8_t attr = 0;
};

class Grid {
 public:
  Grid(int cols, int rows) : cols_(cols), rows_(rows), cells_(static_cast<size_t>(cols) * rows) {}
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  Cell* at(int col, int row) {
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return nullptr;
    return &cells_[static_cast<size_t>(row) * cols_ + col];
  }
  void Put(int col, int row, char c, uint8_t attr) {
    if (Cell* cell = at(col, row)) *cell = Cell{c, attr};
  }
  void Text(int col, int row, const std::string& s, uint8_t attr) {
    for (size_t i = 0; i < s.size(); ++i) Put(col + static_cast<int>(i), row, s[i], attr);
  }
  std::string Render(bool ansi, const char* eol) const {
    std::string out;
    for (int r = 0; r < rows_; ++r) {
      uint8_t cur = 0;
      std::string line;
      for (int c = 0; c < cols_; ++c) {
        const Cell& cell = cells_[static_cast<size_t>(r) * cols_ + c];
        if (ansi && cell.attr != cur) {
          line += "\x1b[0";
          if (cell.attr & kBold) line += ";1";
          if (cell.attr & kDim) line += ";2";
          if (cell.attr & kUnder) line += ";4";
          if (cell.attr & kReverse) line += ";7";
          line += 'm';
          cur = cell.attr;
        }
        line += cell.c;
      }
      if (ansi && cur) line += "\x1b[0m";
      if (!ansi) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
      }
      out += line;
      out += eol;
    }
    return out;
  }

 private:
  int cols_, rows_;
  std::vector<Cell> cells_;
};

struct CellRect {
  int col0, col1, row0, row1, row;  // row: the text row (vertical centre)
};

CellRect CellsOf(const Window* c) {
  const RECT& r = c->rect;
  return CellRect{r.left / kCellW, (r.right - 1) / kCellW, r.top / kCellH, (r.bottom - 1) / kCellH,
                  ((r.top + r.bottom) / 2) / kCellH};
}

// The grid's client area starts one cell in, behind the frame.
void DrawClientText(Grid& g, int col, int row, const std::string& s, int underlineAt, uint8_t attr, int maxCol,
                    bool onlyBlank) {
  for (size_t i = 0; i < s.size(); ++i) {
    const int cc = col + static_cast<int>(i);
    if (cc > maxCol) break;
    Cell* cell = g.at(cc + 1, row + 1);
    if (!cell) break;
    // Static text may run past its own rectangle (a terminal cell is wider
    // than most letters) but never over a frame or another control.
    if (onlyBlank && cell->c != ' ') break;
    *cell = Cell{s[i], static_cast<uint8_t>(attr | (static_cast<int>(i) == underlineAt ? kUnder : 0))};
  }
}

void DrawDialog(Grid& g, const Window* dlg, int clientCols, int clientRows) {
  const int W = clientCols + 2, H = clientRows + 2;
  for (int c = 0; c < W; ++c) {
    g.Put(c, 0, '-', 0);
    g.Put(c, H - 1, '-', 0);
  }
  for (int r = 0; r < H; ++r) {
    g.Put(0, r, '|', 0);
    g.Put(W - 1, r, '|', 0);
  }
  g.Put(0, 0, '+', 0);
  g.Put(W - 1, 0, '+', 0);
  g.Put(0, H - 1, '+', 0);
  g.Put(W - 1, H - 1, '+', 0);
  std::string caption = " " + dlg->text + " ";
  if (static_cast<int>(caption.size()) > W - 4) caption.resize(W > 4 ? W - 4 : 0);
  g.Text(2, 0, caption, kBold);

  const int maxCol = clientCols - 1;
  // Frames first, so that text stops at them.
  for (const auto& c : dlg->controls) {
    if (!c->visible || c->kind != Kind::GroupBox) continue;
    const CellRect cr = CellsOf(c.get());
    const uint8_t attr = c->enabled ? 0 : kDim;
    for (int col = cr.col0; col <= cr.col1; ++col) {
      g.Put(col + 1, cr.row0 + 1, '-', attr);
      g.Put(col + 1, cr.row1 + 1, '-', attr);
    }
    for (int row = cr.row0; row <= cr.row1; ++row) {
      g.Put(cr.col0 + 1, row + 1, '|', attr);
      g.Put(cr.col1 + 1, row + 1, '|', attr);
    }
    g.Put(cr.col0 + 1, cr.row0 + 1, '+', attr);
    g.Put(cr.col1 + 1, cr.row0 + 1, '+', attr);
    g.Put(cr.col0 + 1, cr.row1 + 1, '+', attr);
    g.Put(cr.col1 + 1, cr.row1 + 1, '+', attr);
    int u;
    const std::string label = DisplayText(c.get(), &u);
    if (!label.empty()) {
      const std::string shown = " " + label + " ";
      DrawClientText(g, cr.col0 + 1, cr.row0, shown, u >= 0 ? u + 1 : -1, attr, cr.col1 - 1, false);
    }
  }
  for (const auto& c : dlg->controls) {
    if (!c->visible || c->kind == Kind::GroupBox) continue;
    const CellRect cr = CellsOf(c.get());
    const bool focused = dlg->focus == c->hwnd && c->CanPress();
    uint8_t attr = c->enabled ? 0 : kDim;
    if (focused) attr |= kReverse;
    int u;
    std::string label = DisplayText(c.get(), &u);
    switch (c->kind) {
      case Kind::Static: {
        int col = cr.col0;
        // A cell is coarser than a letter: a value that would touch the
        // label before it moves one cell right, as the pixels leave a gap.
        if (const Cell* before = g.at(col, cr.row + 1); before && before->c != ' ' && before->c != '|' &&
                                                       before->c != '+' && before->c != '-') {
          ++col;
        }
        const int width = cr.col1 - cr.col0 + 1;
        const int len = static_cast<int>(label.size());
        if ((c->style & 0x0F) == SS_CENTER && len < width) col += (width - len) / 2;
        if ((c->style & 0x0F) == SS_RIGHT && len < width) col += width - len;
        DrawClientText(g, col, cr.row, label, u, attr, maxCol, true);
        break;
      }
      case Kind::Edit: {
        // The field shows its start; a longer text scrolls in it.
        const int width = cr.col1 - cr.col0 + 1;
        std::string shown = label.substr(0, static_cast<size_t>(width > 0 ? width : 0));
        shown.resize(static_cast<size_t>(width > 0 ? width : 0), ' ');
        DrawClientText(g, cr.col0, cr.row, shown, -1, static_cast<uint8_t>(attr | kUnder), cr.col1, false);
        break;
      }
      case Kind::RadioButton:
      case Kind::AutoRadioButton:
      case Kind::CheckBox:
      case Kind::AutoCheckBox: {
        const bool radio = c->IsRadio();
        const bool on = c->check == BST_CHECKED;
        std::string box = radio ? (on ? "(*) " : "( ) ") : (on ? "[x] " : "[ ] ");
        DrawClientText(g, cr.col0, cr.row, box + label, u >= 0 ? u + 4 : -1, attr, maxCol, false);
        break;
      }
      case Kind::PushButton:
      case Kind::DefPushButton: {
        const std::string shown = "[ " + label + " ]";
        const int width = cr.col1 - cr.col0 + 1;
        const int len = static_cast<int>(shown.size());
        const int col = len < width ? cr.col0 + (width - len) / 2 : cr.col0;
        if (c->kind == Kind::DefPushButton) attr |= kBold;
        DrawClientText(g, col, cr.row, shown, u >= 0 ? u + 2 : -1, attr, maxCol, false);
        break;
      }
      default:
        DrawClientText(g, cr.col0, cr.row, label, u, attr, cr.col1, true);
        break;
    }
  }
}

std::vector<std::string> Wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string para = text.substr(start, nl - start);
    std::string line;
    size_t p = 0;
    while (p < para.size()) {
      size_t sp = para.find(' ', p);
      if (sp == std::string::npos) sp = para.size();
      std::string word = para.substr(p, sp - p);
      if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
        lines.push_back(line);
        line.clear();
      }
      while (static_cast<int>(word.size()) > width) {
        lines.push_back(word.substr(0, static_cast<size_t>(width)));
        word.erase(0, static_cast<size_t>(width));
      }
      if (!line.empty()) line += ' ';
      line += word;
      p = sp + 1;
    }
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

std::string Picture(const Window* dlg, bool ansi, const char* eol) {
  const int clientCols = (dlg->ClientWidth() + kCellW - 1) / kCellW;
  const int clientRows = (dlg->ClientHeight() + kCellH - 1) / kCellH;
  Grid g(clientCols + 2, clientRows + 2);
  DrawDialog(g, dlg, clientCols, clientRows);
  std::string out = g.Render(ansi, eol);
  if (dlg->helpShown) {
    const int W = clientCols + 2;
    const std::vector<std::string> lines = Wrap(dlg->helpText, W > 4 ? W - 4 : 1);
    Grid h(W, static_cast<int>(lines.size()) + 2);
    for (int c = 0; c < W; ++c) {
      h.Put(c, 0, '-', 0);
      h.Put(c, h.rows() - 1, '-', 0);
    }
    for (int r = 0; r < h.rows(); ++r) {
      h.Put(0, r, '|', 0);
      h.Put(W - 1, r, '|', 0);
    }
    h.Put(0, 0, '+', 0);
    h.Put(W - 1, 0, '+', 0);
    h.Put(0, h.rows() - 1, '+', 0);
    h.Put(W - 1, h.rows() - 1, '+', 0);
    h.Text(2, 0, " Help ", kBold);
    for (size_t i = 0; i < lines.size(); ++i) h.Text(2, static_cast<int>(i) + 1, lines[i], 0);
    out += h.Render(ansi, eol);
  }
  return out;
}

// ---- the terminal ---------------------------------------------------------------

struct Terminal {
  bool raw = false;
  int fd = -1;
  termios saved{};
  int lines = 0;  // lines of the last picture
};

Terminal& T() {
  static Terminal t;
  return t;
}

void WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void EnterRaw(int fd) {
  Terminal& t = T();
  if (t.raw || !isatty(fd)) return;
  if (tcgetattr(fd, &t.saved) != 0) return;
  termios raw = t.saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSAFLUSH, &raw) != 0) return;
  t.raw = true;
  t.fd = fd;
}

void LeaveRaw() {
  Terminal& t = T();
  if (!t.raw) return;
  tcsetattr(t.fd, TCSAFLUSH, &t.saved);
  t.raw = false;
}

const char kHint[] = "Tab/arrows: move  Space/Enter: press  Esc: cancel  letter: &-key";

void Draw(const Window* dlg, int outFd) {
  std::string out = "\x1b[?25l\x1b[H\x1b[2J";
  const std::string pic = Picture(dlg, true, "\r\n");
  out += pic;
  out += kHint;
  out += "\r\n";
  int lines = 1;
  for (char c : pic) lines += c == '\n';
  T().lines = lines;
  // The cursor rests on the focused control, where a person looks.
  if (const Window* f = Find(dlg->focus)) {
    const CellRect cr = CellsOf(f);
    out += "\x1b[" + std::to_string(cr.row + 2) + ";" + std::to_string(cr.col0 + 2) + "H";
  }
  out += "\x1b[?25h";
  WriteAll(outFd, out);
}

enum class Key { None, Eof, Tab, BackTab, Up, Down, Left, Right, Enter, Space, Escape, Char };

bool ReadByte(int fd, unsigned char* c, int waitMs) {
  if (waitMs >= 0) {
    pollfd p{fd, POLLIN, 0};
    int r;
    do r = poll(&p, 1, waitMs);
    while (r < 0 && errno == EINTR);
    if (r <= 0) return false;
  }
  for (;;) {
    const ssize_t n = read(fd, c, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

Key ReadKey(int fd, char* ch) {
  unsigned char c;
  if (!ReadByte(fd, &c, -1)) return Key::Eof;
  switch (c) {
    case '\t': return Key::Tab;
    case '\r':
    case '\n': return Key::Enter;
    case ' ': return Key::Space;
    case 3:  // Ctrl-C and Ctrl-D: the person wants out
    case 4: return Key::Escape;
    case 0x1b: {
      unsigned char n;
      if (!ReadByte(fd, &n, 60)) return Key::Escape;
      if (n == '[' || n == 'O') {
        unsigned char f = 0;
        // Parameters, then the final byte of the sequence.
        while (ReadByte(fd, &f, 60) && !(f >= 0x40 && f <= 0x7E)) {
        }
        switch (f) {
          case 'A': return Key::Up;
          case 'B': return Key::Down;
          case 'C': return Key::Right;
          case 'D': return Key::Left;
          case 'Z': return Key::BackTab;
          default: return Key::None;
        }
      }
      if (std::isalnum(n)) {  // Alt+letter
        *ch = static_cast<char>(std::tolower(n));
        return Key::Char;
      }
      return Key::Escape;
    }
    default:
      if (std::isalnum(c)) {
        *ch = static_cast<char>(std::tolower(c));
        return Key::Char;
      }
      return Key::None;
  }
}

std::vector<Window*> Focusable(Window* dlg) {
  std::vector<Window*> out;
  for (auto& c : dlg->controls) {
    if (c->CanPress()) out.push_back(c.get());
  }
  return out;
}

void MoveFocus(Window* dlg, int delta) {
  const std::vector<Window*> f = Focusable(dlg);
  if (f.empty()) return;
  int at = -1;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i]->hwnd == dlg->focus) at = static_cast<int>(i);
  }
  const int n = static_cast<int>(f.size());
  const int next = at < 0 ? (delta > 0 ? 0 : n - 1) : ((at + delta) % n + n) % n;
  dlg->focus = f[static_cast<size_t>(next)]->hwnd;
}

void EnsureFocus(Window* dlg) {
  const Window* f = Find(dlg->focus);
  if (f && f->dialog == dlg && f->CanPress()) return;
  dlg->focus = nullptr;
  MoveFocus(dlg, 1);
}

}  // namespace

std::string TextPicture(const Window* dialog, bool ansi) { return Picture(dialog, ansi, "\n"); }

Input TerminalNextInput(Window* dlg, int inFd, int outFd) {
  EnterRaw(inFd);
  for (;;) {
    EnsureFocus(dlg);
    Draw(dlg, outFd);
    char ch = 0;
    const Key k = ReadKey(inFd, &ch);
    Window* focus = Find(dlg->focus);
    switch (k) {
      case Key::Eof: return Input{};
      case Key::Tab:
      case Key::Down:
      case Key::Right: MoveFocus(dlg, 1); break;
      case Key::BackTab:
      case Key::Up:
      case Key::Left: MoveFocus(dlg, -1); break;
      case Key::Escape: return Input{Input::Escape, 0};
      case Key::Space:
        if (focus && focus->CanPress()) return Input{Input::Click, focus->id};
        break;
      case Key::Enter:
        // As in a Windows dialog: Enter presses a focused push button, and
        // the default button from anywhere else.
        if (focus && focus->IsPushButton() && focus->CanPress()) return Input{Input::Click, focus->id};
        return Input{Input::Enter, 0};
      case Key::Char: {
        for (size_t i = 0; i < dlg->controls.size(); ++i) {
          Window* c = dlg->controls[i].get();
          if (!c->visible || AccessKey(c->text) != ch) continue;
          if (c->kind == Kind::Static && (c->style & SS_NOPREFIX)) continue;
          if (c->IsButton() && c->kind != Kind::GroupBox) {
            if (!c->CanPress()) break;  // a dimmed control does not answer
            dlg->focus = c->hwnd;
            return Input{Input::Click, c->id};
          }
          // A label's key moves to the control after it.
          for (size_t j = i + 1; j < dlg->controls.size(); ++j) {
            if (dlg->controls[j]->CanPress()) {
              dlg->focus = dlg->controls[j]->hwnd;
              break;
            }
          }
          break;
        }
        break;
      }
      default: break;
    }
  }
}

void TerminalDialogEnds(Window* dlg, int outFd) {
  // The last picture stays on the screen; what the program prints next goes
  // below it.
  Draw(dlg, outFd);
  WriteAll(outFd, "\x1b[" + std::to_string(T().lines + 1) + ";1H\x1b[0m");
  LeaveRaw();
}

}  // namespace zdlg
