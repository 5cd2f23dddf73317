// The terminal driver: the running dialog drawn on a terminal (the picture
// of dialog_text.cpp) and driven by its keys, which the model's keyboard
// interface turns into inputs.
#include <cctype>
#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "dialog_drivers.h"

namespace zdlg {
namespace {

// The terminal of the process: one, whichever driver draws on it.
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
  const std::string pic = TextPicture(dlg, true, "\r\n");
  out += pic;
  out += kHint;
  out += "\r\n";
  int lines = 1;
  for (char c : pic) lines += c == '\n';
  T().lines = lines;
  // The cursor rests on the focused control, where a person looks.
  if (const Window* f = Find(dlg->focus)) {
    const POINT at = TextCell(f);
    out += "\x1b[" + std::to_string(at.y + 1) + ";" + std::to_string(at.x + 1) + "H";
  }
  out += "\x1b[?25h";
  WriteAll(outFd, out);
}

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

// The next key; false at the end of the input.
bool ReadKey(int fd, Key* key, char* ch) {
  unsigned char c;
  if (!ReadByte(fd, &c, -1)) return false;
  *key = Key::None;
  switch (c) {
    case '\t': *key = Key::Tab; break;
    case '\r':
    case '\n': *key = Key::Enter; break;
    case ' ': *key = Key::Space; break;
    case 3:  // Ctrl-C and Ctrl-D: the person wants out
    case 4: *key = Key::Escape; break;
    case 0x1b: {
      unsigned char n;
      if (!ReadByte(fd, &n, 60)) {
        *key = Key::Escape;
      } else if (n == '[' || n == 'O') {
        unsigned char f = 0;
        // Parameters, then the final byte of the sequence.
        while (ReadByte(fd, &f, 60) && !(f >= 0x40 && f <= 0x7E)) {
        }
        switch (f) {
          case 'A': *key = Key::Up; break;
          case 'B': *key = Key::Down; break;
          case 'C': *key = Key::Right; break;
          case 'D': *key = Key::Left; break;
          case 'Z': *key = Key::BackTab; break;
          default: break;
        }
      } else if (std::isalnum(n)) {  // Alt+letter
        *ch = static_cast<char>(std::tolower(n));
        *key = Key::Char;
      } else {
        *key = Key::Escape;
      }
      break;
    }
    default:
      if (std::isalnum(c)) {
        *ch = static_cast<char>(std::tolower(c));
        *key = Key::Char;
      }
      break;
  }
  return true;
}

}  // namespace

TerminalDriver::~TerminalDriver() {
  // Replaced while its dialog runs: the terminal is the person's again.
  if (drawn_) LeaveRaw();
}

Input TerminalDriver::Next(Window* dlg) {
  if (whenATerminal_ && !(isatty(in_) && isatty(out_))) return Input{};
  drawn_ = true;
  EnterRaw(in_);
  for (;;) {
    EnsureFocus(dlg);
    Draw(dlg, out_);
    Key key;
    char ch = 0;
    if (!ReadKey(in_, &key, &ch)) return Input{};
    if (const std::optional<Input> in = KeyInput(dlg, key, ch)) return *in;
  }
}

void TerminalDriver::Ends(Window* dlg) {
  if (!drawn_) return;
  drawn_ = false;
  // The last picture stays on the screen; what the program prints next goes
  // below it.
  Draw(dlg, out_);
  WriteAll(out_, "\x1b[" + std::to_string(T().lines + 1) + ";1H\x1b[0m");
  LeaveRaw();
}

}  // namespace zdlg
