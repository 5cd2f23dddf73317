// A dialog in its current state as an SVG picture: the frame and caption,
// then every visible control at its rectangle, in the colours of a classic
// Windows dialog. Each control's group carries its ID, class, state and
// rectangle (pixels and dialog units) as data attributes, for tests and for
// anyone reading the file.
#include <cstdio>

#include "dialog_internal.h"

namespace zdlg {
namespace {

constexpr const char* kFace = "#d4d0c8";
constexpr const char* kShadow = "#808080";
constexpr const char* kText = "#000000";
constexpr const char* kGrey = "#808080";
constexpr const char* kCaptionBar = "#0a246a";
constexpr int kFontPx = 11;  // 8 points at 96 dots per inch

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

std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// The label as text content, the access key underlined.
std::string Label(const Window* w) {
  int u;
  const std::string t = DisplayText(w, &u);
  if (u < 0) return Escape(t);
  return Escape(t.substr(0, static_cast<size_t>(u))) + "<tspan text-decoration=\"underline\">" +
         Escape(t.substr(static_cast<size_t>(u), 1)) + "</tspan>" + Escape(t.substr(static_cast<size_t>(u) + 1));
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

void Control(std::string& o, const Window* c, bool focused, int index) {
  const LONG x = c->rect.left, y = c->rect.top;
  const LONG w = c->rect.right - c->rect.left, h = c->rect.bottom - c->rect.top;
  const char* fg = c->enabled ? kText : kGrey;
  o += "<g class=\"control " + std::string(KindName(c->kind)) + "\" data-id=\"" + std::to_string(c->id) +
       "\" data-class=\"" + Escape(c->windowClass) + "\" data-text=\"" + Escape(c->text) + "\" data-rect=\"" +
       std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) +
       "\" data-du=\"" + Num(static_cast<double>(x) / kPixelsPerDuX) + "," +
       Num(static_cast<double>(y) / kPixelsPerDuY) + "," + Num(static_cast<double>(w) / kPixelsPerDuX) + "," +
       Num(static_cast<double>(h) / kPixelsPerDuY) + "\" data-enabled=\"" + (c->enabled ? "1" : "0") + "\"";
  if (c->IsRadio() || c->IsCheckBox()) o += std::string(" data-checked=\"") + (c->check == BST_CHECKED ? "1" : "0") + "\"";
  if (focused) o += " data-focus=\"1\"";
  o += ">\n";
  const std::string mid = Num(y + h / 2.0 + kFontPx / 2.0 - 1);
  switch (c->kind) {
    case Kind::GroupBox: {
      const double top = y + kFontPx / 2.0;
      o += "<rect x=\"" + Num(x + 0.5) + "\" y=\"" + Num(top) + "\" width=\"" + Num(w - 1) + "\" height=\"" +
           Num(h - (top - y) - 0.5) + "\" fill=\"none\" stroke=\"" + kShadow + "\"/>\n";
      int u;
      const std::string t = DisplayText(c, &u);
      if (!t.empty()) {
        // The label interrupts the frame line, as on screen.
        o += "<rect x=\"" + Num(x + 6) + "\" y=\"" + Num(y) + "\" width=\"" + Num(t.size() * 6.0 + 6) +
             "\" height=\"" + Num(kFontPx + 2) + "\" fill=\"" + kFace + "\"/>\n";
        o += "<text x=\"" + Num(x + 9) + "\" y=\"" + Num(y + kFontPx - 1) + "\" fill=\"" + fg + "\">" + Label(c) +
             "</text>\n";
      }
      break;
    }
    case Kind::PushButton:
    case Kind::DefPushButton:
      o += "<rect x=\"" + Num(x + 0.5) + "\" y=\"" + Num(y + 0.5) + "\" width=\"" + Num(w - 1) + "\" height=\"" +
           Num(h - 1) + "\" fill=\"" + kFace + "\" stroke=\"#000000\" stroke-width=\"" +
           (c->kind == Kind::DefPushButton ? "2" : "1") + "\"/>\n";
      o += "<text x=\"" + Num(x + w / 2.0) + "\" y=\"" + mid + "\" text-anchor=\"middle\" fill=\"" + fg + "\">" +
           Label(c) + "</text>\n";
      if (focused) {
        o += "<rect x=\"" + Num(x + 4.5) + "\" y=\"" + Num(y + 4.5) + "\" width=\"" + Num(w - 9) + "\" height=\"" +
             Num(h - 9) + "\" fill=\"none\" stroke=\"#000000\" stroke-dasharray=\"1,1\"/>\n";
      }
      break;
    case Kind::RadioButton:
    case Kind::AutoRadioButton:
    case Kind::CheckBox:
    case Kind::AutoCheckBox: {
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
          o += "<path d=\"M" + Num(x + 3) + " " + Num(cy) + " l3 3 l6 -6\" fill=\"none\" stroke=\"" + fg +
               "\" stroke-width=\"2\"/>\n";
        }
      }
      o += "<text x=\"" + Num(x + 18) + "\" y=\"" + mid + "\" fill=\"" + fg + "\">" + Label(c) + "</text>\n";
      if (focused) {
        o += "<rect x=\"" + Num(x + 16.5) + "\" y=\"" + Num(y + 0.5) + "\" width=\"" + Num(w - 17) + "\" height=\"" +
             Num(h - 1) + "\" fill=\"none\" stroke=\"#000000\" stroke-dasharray=\"1,1\"/>\n";
      }
      break;
    }
    case Kind::Edit: {
      const std::string clip = "clip" + std::to_string(index);
      o += "<clipPath id=\"" + clip + "\"><rect x=\"" + Num(x + 2) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w - 4) +
           "\" height=\"" + Num(h) + "\"/></clipPath>\n";
      o += "<rect x=\"" + Num(x + 0.5) + "\" y=\"" + Num(y + 0.5) + "\" width=\"" + Num(w - 1) + "\" height=\"" +
           Num(h - 1) + "\" fill=\"" + ((c->style & ES_READONLY) ? kFace : "#ffffff") + "\" stroke=\"" + kShadow +
           "\"/>\n";
      o += "<text x=\"" + Num(x + 3) + "\" y=\"" + mid + "\" fill=\"" + fg + "\" clip-path=\"url(#" + clip + ")\">" +
           Escape(c->text) + "</text>\n";
      break;
    }
    case Kind::Static:
    default: {
      const uint32_t align = c->style & 0x0F;
      std::string anchor = "start";
      double tx = x;
      if (c->kind == Kind::Static && align == SS_CENTER) {
        anchor = "middle";
        tx = x + w / 2.0;
      } else if (c->kind == Kind::Static && align == SS_RIGHT) {
        anchor = "end";
        tx = x + w;
      }
      o += "<text x=\"" + Num(tx) + "\" y=\"" + Num(y + kFontPx - 1) + "\" text-anchor=\"" + anchor + "\" fill=\"" +
           fg + "\">" + Label(c) + "</text>\n";
      break;
    }
  }
  o += "</g>\n";
}

}  // namespace

std::string SvgPicture(const Window* dlg) {
  const LONG W = dlg->rect.right - dlg->rect.left, H = dlg->rect.bottom - dlg->rect.top;
  std::string o;
  o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  o += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(W) + "\" height=\"" +
       std::to_string(H) + "\" viewBox=\"0 0 " + std::to_string(W) + " " + std::to_string(H) +
       "\" font-family=\"" + Escape(dlg->fontName) + ", Helvetica, Arial, sans-serif\" font-size=\"" +
       std::to_string(kFontPx) + "\">\n";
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
  const int bx = W - kFrame - 18, by = kFrame + 2;
  o += "<rect x=\"" + std::to_string(bx) + ".5\" y=\"" + std::to_string(by) + ".5\" width=\"15\" height=\"13\" fill=\"" +
       kFace + "\" stroke=\"#404040\"/>\n";
  o += "<path d=\"M" + std::to_string(bx + 4) + " " + std::to_string(by + 3) + " l7 7 M" + std::to_string(bx + 11) +
       " " + std::to_string(by + 3) + " l-7 7\" stroke=\"#000000\" stroke-width=\"1.5\"/>\n";
  o += "<g class=\"client\" transform=\"translate(" + std::to_string(kFrame) + "," +
       std::to_string(kFrame + kCaption) + ")\">\n";
  int index = 0;
  for (const auto& c : dlg->controls) {
    ++index;
    if (!c->visible) continue;
    Control(o, c.get(), dlg->focus == c->hwnd && c->CanPress(), index);
  }
  o += "</g>\n</g>\n</svg>\n";
  return o;
}

}  // namespace zdlg
