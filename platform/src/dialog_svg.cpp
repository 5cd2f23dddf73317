// The picture driver: a dialog in its current state as an SVG picture: the frame and caption,
// then every visible control at its rectangle, in the colours of a classic
// Windows dialog. Each control's group carries its ID, class, state and
// rectangle (pixels and dialog units) as data attributes, for tests and for
// anyone reading the file. The picture driver writes it to a file before
// every input.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "dialog_drivers.h"

namespace zdlg {
namespace {

// The dialog and its buttons share this face colour. The group box label patch must use it too, or
// the patch would show as a block on the background.
constexpr const char* kFace = "#d4d0c8";
constexpr const char* kShadow = "#808080";
constexpr const char* kText = "#000000";
constexpr const char* kGrey = "#808080";
constexpr const char* kCaptionBar = "#0a246a";
// Both the drawing and TextWidth use this size, so underlines and label gaps stay aligned with the
// text. The template's own font size is only recorded in data-font: 8 * 96 / 72 is 10.67, rounded
// up to 11.
constexpr int kFontPx = 11;  // 8 points at 96 dots per inch

// The result fits element content and double-quoted attributes; single quotes pass through, so
// attributes here must keep double quotes. Control characters, tabs and line breaks included,
// become spaces because XML 1.0 forbids most of them.
std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += ' ';
        } else {
          out += c;
        }
    }
  }
  return out;
}

// %g drops trailing zeros, so 12.0 is written as "12" and 6.5 as "6.5".
std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Advance widths of Helvetica (and Arial, which shares them) in 1/1000 em,
// for the printable ASCII characters: enough to place an access key's
// underline and a group box label's gap without a font engine.
const short kHelveticaWidths[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // space to /
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 0 to ?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @ to O
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // P to _
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // ` to o
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};      // p to ~

// Sums the widths byte by byte and scales them to pixels: "OK" is 778 + 667 = 1445 units, times 11
// / 1000 = 15.895. Bytes outside printable ASCII count as 556, the width of a digit.
double TextWidth(const std::string& s) {
  double w = 0;
  for (char c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    w += (u >= 32 && u < 127) ? kHelveticaWidths[u - 32] : 556;
  }
  return w * kFontPx / 1000.0;
}

// A control's label: the text, and the access key's underline as a line of
// its own (drawn the same by every SVG renderer, unlike a text decoration).
// anchor: 0 start, 1 middle, 2 end, at (x, baseline).
std::string Label(const Window* w, double x, double baseline, int anchor, const char* fill,
                  const char* extra = "") {
  // DisplayText sets u to the underlined character's index in the text without prefixes, or to -1
  // when there is none, so it indexes t and not w->text.
  int u;
  const std::string t = DisplayText(w, &u);
  static const char* const kAnchor[] = {"start", "middle", "end"};
  std::string o = "<text x=\"" + Num(x) + "\" y=\"" + Num(baseline) + "\" text-anchor=\"" + kAnchor[anchor] +
                  "\" fill=\"" + fill + "\"" + extra + ">" + Escape(t) + "</text>\n";
  if (u >= 0) {
    // The underline's place is worked out from the text's left edge, whatever the anchor. "&Help"
    // centred at x = 50 measures 22.616, so it starts at 38.692, and the line under the H runs
    // 7.942 to the right.
    const double total = TextWidth(t);
    const double start = anchor == 0 ? x : anchor == 1 ? x - total / 2 : x - total;
    const double ux = start + TextWidth(t.substr(0, static_cast<size_t>(u)));
    const double uw = TextWidth(t.substr(static_cast<size_t>(u), 1));
    o += "<line class=\"accesskey\" x1=\"" + Num(ux) + "\" y1=\"" + Num(baseline + 1.5) + "\" x2=\"" + Num(ux + uw) +
         "\" y2=\"" + Num(baseline + 1.5) + "\" stroke=\"" + fill + "\"/>\n";
  }
  return o;
}

const char* KindName(Kind k) {
  switch (k) {
    case Kind::PushButton: return "pushbutton";
    case Kind::DefPushButton: return "defpushbutton";
    case Kind::RadioButton:
    case Kind::AutoRadioButton: return "radiobutton";
    case Kind::CheckBox:
    case Kind::AutoCheckBox: return "checkbox";
    case Kind::GroupBox: return "groupbox";
    case Kind::Static: return "static";
    case Kind::Edit: return "edit";
    default: return "other";
  }
}

// Appends one group to o, with coordinates relative to the client area; the caller's translate
// moves them past the frame. The caller also decides focused, since the control alone does not
// know it.
void Control(std::string& o, const Window* c, bool focused) {
  const LONG x = c->rect.left, y = c->rect.top;
  const LONG w = c->rect.right - c->rect.left, h = c->rect.bottom - c->rect.top;
  const char* fg = c->enabled ? kText : kGrey;
  // data-text keeps the '&' prefixes that the drawn label drops. The dialog units are computed
  // back from the pixels, so a width of 100 pixels gives 50.
  o += "<g class=\"control " + std::string(KindName(c->kind)) + "\" data-id=\"" + std::to_string(c->id) +
       "\" data-class=\"" + Escape(c->windowClass) + "\" data-text=\"" + Escape(c->text) + "\" data-rect=\"" +
       std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) +
       "\" data-du=\"" + Num(static_cast<double>(x) / kPixelsPerDuX) + "," +
       Num(static_cast<double>(y) / kPixelsPerDuY) + "," + Num(static_cast<double>(w) / kPixelsPerDuX) + "," +
       Num(static_cast<double>(h) / kPixelsPerDuY) + "\" data-enabled=\"" + (c->enabled ? "1" : "0") + "\"";
  // Only controls that can be checked carry this attribute. Any state other than BST_CHECKED is
  // written as 0.
  if (c->IsRadio() || c->IsCheckBox()) o += std::string(" data-checked=\"") + (c->check == BST_CHECKED ? "1" : "0") + "\"";
  if (focused) o += " data-focus=\"1\"";
  o += ">\n";
  // Baseline that puts one line of text about mid-height: with y = 0 and h = 28 it is 14 + 5.5 - 1
  // = 18.5.
  const double midY = y + h / 2.0 + kFontPx / 2.0 - 1;
  switch (c->kind) {
    case Kind::GroupBox: {
      // The frame's top line runs through the middle of the label, half a font height below the
      // rectangle's top. The height shrinks to match: for y = 0 and h = 50 it is 44, so the bottom
      // line stays at 49.5.
      const double top = y + kFontPx / 2.0;
      o += "<rect x=\"" + Num(x + 0.5) + "\" y=\"" + Num(top) + "\" width=\"" + Num(w - 1) + "\" height=\"" +
           Num(h - (top - y) - 0.5) + "\" fill=\"none\" stroke=\"" + kShadow + "\"/>\n";
      int u;
      const std::string t = DisplayText(c, &u);
      // SVG paints in document order, so the patch must follow the frame and precede the label. It
      // is 6 pixels wider than the text and starts 3 before it, leaving 3 on either side. Without
      // a text the line stays whole.
      if (!t.empty()) {
        // The label interrupts the frame line, as on screen.
        o += "<rect x=\"" + Num(x + 6) + "\" y=\"" + Num(y) + "\" width=\"" + Num(TextWidth(t) + 6) +
             "\" height=\"" + Num(kFontPx + 2) + "\" fill=\"" + kFace + "\" stroke=\"none\"/>\n";
        o += Label(c, x + 9, y + kFontPx - 1, 0, fg);
      }
      break;
    }
    case Kind::PushButton:
    case Kind::DefPushButton:
      // A one-pixel stroke is centred on its path, so the half-pixel offset makes it fill whole
      // pixels instead of blurring over two. Width and height lose one pixel to keep the border
      // inside the rectangle.
      o += "<rect x=\"" + Num(x + 0.5) + "\" y=\"" + Num(y + 0.5) + "\" width=\"" + Num(w - 1) + "\" height=\"" +
           Num(h - 1) + "\" fill=\"" + kFace + "\" stroke=\"#000000\" stroke-width=\"" +
           (c->kind == Kind::DefPushButton ? "2" : "1") + "\"/>\n";
      o += Label(c, x + w / 2.0, midY, 1, fg);
      if (focused) {
        o += "<rect x=\"" + Num(x + 4.5) + "\" y=\"" + Num(y + 4.5) + "\" width=\"" + Num(w - 9) + "\" height=\"" +
             Num(h - 9) + "\" fill=\"none\" stroke=\"#000000\" stroke-dasharray=\"1,1\"/>\n";
      }
      break;
    case Kind::RadioButton:
    case Kind::AutoRadioButton:
    case Kind::CheckBox:
    case Kind::AutoCheckBox: {
      // The mark is centred on the control's height and ends within 13 pixels of its left edge,
      // which leaves a gap before the label at x + 18.
      const double cy = y + h / 2.0;
      if (c->IsRadio()) {
        o += "<circle cx=\"" + Num(x + 6.5) + "\" cy=\"" + Num(cy) + "\" r=\"6\" fill=\"" +
             (c->enabled ? "#ffffff" : kFace) + "\" stroke=\"" + kShadow + "\"/>\n";
        if (c->check == BST_CHECKED) {
          o += "<circle cx=\"" + Num(x + 6.5) + "\" cy=\"" + Num(cy) + "\" r=\"2.5\" fill=\"" + fg + "\"/>\n";
        }
      } else {
        o += "<rect x=\"" + Num(x + 0.5) + "\" y=\"" + Num(cy - 6) + "\" width=\"12\" height=\"12\" fill=\"" +
             (c->enabled ? "#ffffff" : kFace) + "\" stroke=\"" + kShadow + "\"/>\n";
        if (c->check == BST_CHECKED) {
          // The tick goes from (x + 3, cy) down to (x + 6, cy + 3) and up to (x + 12, cy - 3),
          // inside the box.
          o += "<path d=\"M" + Num(x + 3) + " " + Num(cy) + " l3 3 l6 -6\" fill=\"none\" stroke=\"" + fg +
               "\" stroke-width=\"2\"/>\n";
        }
      }
      o += Label(c, x + 18, midY, 0, fg);
      if (focused) {
        // The focus rectangle surrounds the label and leaves out the mark, unlike a push button's,
        // which lies inside its border.
        o += "<rect x=\"" + Num(x + 16.5) + "\" y=\"" + Num(y + 0.5) + "\" width=\"" + Num(w - 17) + "\" height=\"" +
             Num(h - 1) + "\" fill=\"none\" stroke=\"#000000\" stroke-dasharray=\"1,1\"/>\n";
      }
      break;
    }
    case Kind::Edit: {
      o += "<rect x=\"" + Num(x + 0.5) + "\" y=\"" + Num(y + 0.5) + "\" width=\"" + Num(w - 1) + "\" height=\"" +
           Num(h - 1) + "\" fill=\"" + ((c->style & ES_READONLY) ? kFace : "#ffffff") + "\" stroke=\"" + kShadow +
           "\"/>\n";
      // The field shows the start of a longer text, as it does on screen
      // before it is scrolled; cut here rather than clipped, which not every
      // renderer does alike.
      std::string shown = c->text;
      while (!shown.empty() && TextWidth(shown) > w - 6) shown.pop_back();
      // Written without Label because '&' is an ordinary character in an edit field. The 3-pixel
      // inset on both sides is the 6 taken off the width when the text was cut.
      o += "<text x=\"" + Num(x + 3) + "\" y=\"" + Num(midY) + "\" fill=\"" + fg + "\">" + Escape(shown) + "</text>\n";
      break;
    }
    case Kind::Static:
    default: {
      // The low four bits of a static's style select its type, so they are masked out before
      // comparing. Controls of other classes also land here but stay left-aligned, as these bits
      // need not mean alignment for them.
      const uint32_t align = c->style & 0x0F;
      int anchor = 0;
      double tx = x;
      if (c->kind == Kind::Static && align == SS_CENTER) {
        anchor = 1;
        tx = x + w / 2.0;
      } else if (c->kind == Kind::Static && align == SS_RIGHT) {
        anchor = 2;
        tx = x + w;
      }
      o += Label(c, tx, y + kFontPx - 1, anchor, fg);
      break;
    }
  }
  o += "</g>\n";
}

}  // namespace

// Builds the whole picture in memory and changes nothing in the dialog. The size comes from the
// window rectangle, which already includes frame and caption, so nothing is added for them.
std::string SvgPicture(const Window* dlg) {
  const LONG W = dlg->rect.right - dlg->rect.left, H = dlg->rect.bottom - dlg->rect.top;
  std::string o;
  o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  o += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(W) + "\" height=\"" +
       std::to_string(H) + "\" viewBox=\"0 0 " + std::to_string(W) + " " + std::to_string(H) +
       "\" font-family=\"" + Escape(dlg->fontName) + ", Helvetica, Arial, sans-serif\" font-size=\"" +
       std::to_string(kFontPx) + "\" stroke=\"none\">\n";
  o += "<title>" + Escape(dlg->text) + "</title>\n";
  o += "<g class=\"dialog\" data-caption=\"" + Escape(dlg->text) + "\" data-du=\"" +
       std::to_string(dlg->templateRect.left) + "," + std::to_string(dlg->templateRect.top) + "," +
       std::to_string(dlg->templateRect.right - dlg->templateRect.left) + "," +
       std::to_string(dlg->templateRect.bottom - dlg->templateRect.top) + "\" data-font=\"" +
       Escape(dlg->fontName) + "," + std::to_string(dlg->fontSize) + "\">\n";
  // Frame, caption bar with the title and the close box.
  o += "<rect x=\"0.5\" y=\"0.5\" width=\"" + std::to_string(W - 1) + "\" height=\"" + std::to_string(H - 1) +
       "\" fill=\"" + kFace + "\" stroke=\"#404040\"/>\n";
  o += "<rect x=\"" + std::to_string(kFrame) + "\" y=\"" + std::to_string(kFrame) + "\" width=\"" +
       std::to_string(W - 2 * kFrame) + "\" height=\"" + std::to_string(kCaption - 2) + "\" fill=\"" + kCaptionBar +
       "\"/>\n";
  o += "<text class=\"caption\" x=\"" + std::to_string(kFrame + 4) + "\" y=\"" + std::to_string(kFrame + 13) +
       "\" fill=\"#ffffff\" font-weight=\"bold\">" + Escape(dlg->text) + "</text>\n";
  // The close box sits inside the right end of the caption bar: for W = 200, bx is 178 and the box
  // ends at 193.5, while the bar ends at 196.
  const int bx = W - kFrame - 18, by = kFrame + 2;
  o += "<rect x=\"" + std::to_string(bx) + ".5\" y=\"" + std::to_string(by) + ".5\" width=\"15\" height=\"13\" fill=\"" +
       kFace + "\" stroke=\"#404040\"/>\n";
  o += "<path d=\"M" + std::to_string(bx + 4) + " " + std::to_string(by + 3) + " l7 7 M" + std::to_string(bx + 11) +
       " " + std::to_string(by + 3) + " l-7 7\" stroke=\"#000000\" stroke-width=\"1.5\"/>\n";
  // The same offset that ClientOrigin adds, so control rectangles can be used as they are.
  o += "<g class=\"client\" transform=\"translate(" + std::to_string(kFrame) + "," +
       std::to_string(kFrame + kCaption) + ")\">\n";
  // Template order is also painting order: a later control covers an earlier one where they
  // overlap.
  for (const auto& c : dlg->controls) {
    if (!c->visible) continue;
    // A control that holds the focus but has been disabled gets no mark, because CanPress fails.
    Control(o, c.get(), dlg->focus == c->hwnd && c->CanPress());
  }
  o += "</g>\n</g>\n</svg>\n";
  return o;
}

// A relative path is fixed to the current directory now, so a later directory change does not move
// the output. If getcwd fails it stays relative. A null or empty path turns the driver off.
PictureFile::PictureFile(const char* unixPath) : path_(unixPath ? unixPath : "") {
  if (!path_.empty() && path_[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) path_ = std::string(cwd) + "/" + path_;
  }
}

// Rewrites the file from the start at each wait, so it holds the latest state written.
void PictureFile::Waiting(Window* dialog) {
  if (path_.empty()) return;
  const std::string svg = SvgPicture(dialog);
  FILE* f = std::fopen(path_.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
  // Saved before fclose, which can change errno.
  int error = errno;
  // Buffered data may reach the disk only on closing, so a failure here counts as a failed write.
  // An earlier error keeps its own code.
  if (f != nullptr && std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  // The first failure is the one kept; later waits still try to write.
  if (!ok && error_.empty()) error_ = "cannot write " + path_ + ": " + std::strerror(error);
}

}  // namespace zdlg

