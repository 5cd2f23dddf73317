// A dialog in its current state as a grid of character cells (4 x 8 dialog
// units each): what the terminal driver draws, and zplat_dialog_text without
// the attributes.
#include <vector>

#include "dialog_drivers.h"

namespace zdlg {
namespace {

// Turns a dialog into text by painting it on a grid of cells and flattening the grid row by row.
// TextPicture sizes the grid from the client area plus a frame, DrawDialog paints the outer frame,
// then the group boxes, then the other controls, and Render joins the rows. That order matters,
// because static text yields to whatever already stands in a cell. CellsOf is the one mapping from
// pixels to cells, so the position TextCell gives for the cursor agrees with what was painted.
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
  int rows() const { return rows_; }
  // Returns null outside the grid, which is how Put, Text and Box clip: callers may pass
  // coordinates that run off an edge.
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
  // A frame of '-' and '|' with '+' corners on the cells from (col0, row0)
  // to (col1, row1).
  void Box(int col0, int row0, int col1, int row1, uint8_t attr) {
    for (int c = col0; c <= col1; ++c) {
      Put(c, row0, '-', attr);
      Put(c, row1, '-', attr);
    }
    for (int r = row0; r <= row1; ++r) {
      Put(col0, r, '|', attr);
      Put(col1, r, '|', attr);
    }
    Put(col0, row0, '+', attr);
    Put(col1, row0, '+', attr);
    Put(col0, row1, '+', attr);
    Put(col1, row1, '+', attr);
  }
  std::string Render(bool ansi, const char* eol) const {
    std::string out;
    for (int r = 0; r < rows_; ++r) {
      uint8_t cur = 0;
      std::string line;
      for (int c = 0; c < cols_; ++c) {
        const Cell& cell = cells_[static_cast<size_t>(r) * cols_ + c];
        if (ansi && cell.attr != cur) {
          // Terminal attributes accumulate, so each change starts from a reset and lists the full
          // new set: bold with reverse comes out as 0;1;7.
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
      // Closes the row's attributes before the line end; the next row starts again with cur at 0
      // and relies on this.
      if (ansi && cur) line += "\x1b[0m";
      // Trailing blanks go only in the plain form. With attributes a blank can be visible, such as
      // the underlined rest of an edit field.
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

// The right and bottom edges are exclusive, hence the -1: a control exactly one cell wide at the
// left edge gets col0 = col1 = 0. An empty rectangle can give col1 < col0, so a width computed
// from these may be zero. With an even height the text row is the lower of the two middle rows.
CellRect CellsOf(const Window* c) {
  const RECT& r = c->rect;
  return CellRect{r.left / kCellW, (r.right - 1) / kCellW, r.top / kCellH, (r.bottom - 1) / kCellH,
                  ((r.top + r.bottom) / 2) / kCellH};
}

// The grid's client area starts one cell in, behind the frame.
void DrawClientText(Grid& g, int col, int row, const std::string& s, int underlineAt, uint8_t attr, int maxCol,
                    bool onlyBlank) {
  // col, row and maxCol count client cells, maxCol inclusive. An underlineAt of -1 matches no
  // character.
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
  g.Box(0, 0, W - 1, H - 1, 0);
  std::string caption = " " + dlg->text + " ";
  // Leaves the corner and one dash free on both sides: with W = 20 the caption holds 16
  // characters, in columns 2 to 17.
  if (static_cast<int>(caption.size()) > W - 4) caption.resize(W > 4 ? W - 4 : 0);
  g.Text(2, 0, caption, kBold);

  const int maxCol = clientCols - 1;
  // Frames first, so that text stops at them.
  for (const auto& c : dlg->controls) {
    if (!c->visible || c->kind != Kind::GroupBox) continue;
    const CellRect cr = CellsOf(c.get());
    const uint8_t attr = c->enabled ? 0 : kDim;
    g.Box(cr.col0 + 1, cr.row0 + 1, cr.col1 + 1, cr.row1 + 1, attr);
    int u;
    const std::string label = DisplayText(c.get(), &u);
    if (!label.empty()) {
      const std::string shown = " " + label + " ";
      // The label replaces part of the top border, so it must overwrite non-blank cells, and it
      // stops before the right corner. The added leading space moves the underlined letter by one.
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
        // Alignment applies only to text shorter than the control: 4 characters in 10 cells move
        // right by 3 when centred and by 6 when right-aligned. Longer text starts at the left.
        if ((c->style & 0x0F) == SS_CENTER && len < width) col += (width - len) / 2;
        if ((c->style & 0x0F) == SS_RIGHT && len < width) col += width - len;
        DrawClientText(g, col, cr.row, label, u, attr, maxCol, true);
        break;
      }
      case Kind::Edit: {
        // The field shows its start; a longer text scrolls in it.
        const int width = cr.col1 - cr.col0 + 1;
        std::string shown = label.substr(0, static_cast<size_t>(width > 0 ? width : 0));
        // Padding to the full width lets the underline show the extent of the field, even an empty
        // one.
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
        // The mark takes four characters, so an underlined first letter of the label is at index 4
        // of the joined string.
        DrawClientText(g, cr.col0, cr.row, box + label, u >= 0 ? u + 4 : -1, attr, maxCol, false);
        break;
      }
      case Kind::PushButton:
      case Kind::DefPushButton: {
        const std::string shown = "[ " + label + " ]";
        const int width = cr.col1 - cr.col0 + 1;
        const int len = static_cast<int>(shown.size());
        // "[ OK ]" is 6 long, so in a 12-cell button it starts 3 cells in. A longer one starts at
        // the left edge and may run on to the dialog's last column.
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

// Breaks text at spaces and keeps its newlines. The width must be at least 1, or the loop that
// splits long words would never end. Empty text gives one empty line. With width 5, "aa bbb c"
// becomes "aa" and "bbb c".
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
      // A word wider than the line is cut into full-width pieces and its rest begins the next
      // line. The pending line has been flushed by then, so the order of the text is kept.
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

}  // namespace

std::string TextPicture(const Window* dlg, bool ansi, const char* eol) {
  // Rounds up, so a client area one pixel wider than 40 cells gets 41 columns and no control loses
  // its edge.
  const int clientCols = (dlg->ClientWidth() + kCellW - 1) / kCellW;
  const int clientRows = (dlg->ClientHeight() + kCellH - 1) / kCellH;
  Grid g(clientCols + 2, clientRows + 2);
  DrawDialog(g, dlg, clientCols, clientRows);
  std::string out = g.Render(ansi, eol);
  if (dlg->helpShown) {
    // The help text of the dialog's topic, in a box of the dialog's width
    // under it.
    const int W = clientCols + 2;
    const std::vector<std::string> lines = Wrap(dlg->helpText, W > 4 ? W - 4 : 1);
    Grid h(W, static_cast<int>(lines.size()) + 2);
    h.Box(0, 0, W - 1, h.rows() - 1, 0);
    h.Text(2, 0, " Help ", kBold);
    for (size_t i = 0; i < lines.size(); ++i) h.Text(2, static_cast<int>(i) + 1, lines[i], 0);
    // Appended below the dialog, so the cells TextCell reports stay right while help is shown.
    out += h.Render(ansi, eol);
  }
  return out;
}

// Zero-based, with the frame counted. The column is the left edge of the control, not the start of
// a centred label.
POINT TextCell(const Window* control) {
  const CellRect cr = CellsOf(control);
  return POINT{cr.col0 + 1, cr.row + 1};
}

}  // namespace zdlg

