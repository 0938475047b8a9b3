// The keyboard of a run without display: standard input. A byte (or escape sequence)
// typed there arrives at the active window as a key press and release with the key's
// virtual-key code. At the end of standard input (a closed pipe, /dev/null, no terminal)
// nobody can press a key any more, so from then on a key release arrives every 10 ms
// (one at a time: none while the last is still queued): a program waiting for a key ends
// its wait at once, also when it begins waiting later.
#include <errno.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <system_error>
#include <thread>

#include "compat/win32/terminal.h"

#include "compat/win32/window_table.h"
#include "win32/compat.h"

namespace compat {
namespace {

std::atomic<int32_t> useTerminal{1};
std::once_flag startOnce;
std::atomic<int32_t> termiosSaved{0};
struct termios savedTermios;

// Code of the release sent once standard input has ended: a code no key of a real
// keyboard produces, so no program mistakes it for a particular key.
constexpr int EndOfInputKey = 0xFF;

void PostKey(int vk, bool down) {
  Guard guard;
  Window* w = ActiveTopLevelWindow();
  if (!w) return;
  LPARAM lParam = down ? 1 : LPARAM(1) | LPARAM(1) << 30 | LPARAM(1u << 31);
  PostToThread(w->owner,
               MSG{w->handle, UINT(down ? WM_KEYDOWN : WM_KEYUP), WPARAM(vk), lParam, 0, {0, 0}});
}

// The release of the end of input, unless one is still in the active window's queue.
void PostEndOfInput() {
  Guard guard;
  Window* w = ActiveTopLevelWindow();
  if (!w) return;
  const ThreadRecord* owner = w->owner;
  for (int i = 0; i < owner->postedCount; ++i) {
    const MSG& queued = owner->posted[(owner->postedHead + i) % PostedCapacity];
    if (queued.message == WM_KEYUP && queued.wParam == WPARAM(EndOfInputKey)) return;
  }
  guard.Unlock();
  PostKey(EndOfInputKey, false);
}

void Press(int vk) {
  if (!vk) return;
  PostKey(vk, true);
  PostKey(vk, false);
}

int KeyForByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 'A' && c <= 'Z') return c;
  if (c >= '0' && c <= '9') return c;
  // clang-format off
  switch (c) {
    case ' ': return VK_SPACE;
    case '\r': case '\n': return VK_RETURN;
    case '\t': return VK_TAB;
    case 0x7F: case 0x08: return VK_BACK;
    case 0x1B: return VK_ESCAPE;
    case ';': case ':': return VK_OEM_1;
    case '=': case '+': return VK_OEM_PLUS;
    case ',': case '<': return VK_OEM_COMMA;
    case '-': case '_': return VK_OEM_MINUS;
    case '.': case '>': return VK_OEM_PERIOD;
    case '/': case '?': return VK_OEM_2;
    case '`': case '~': return VK_OEM_3;
    case '[': case '{': return VK_OEM_4;
    case '\\': case '|': return VK_OEM_5;
    case ']': case '}': return VK_OEM_6;
    case '\'': case '"': return VK_OEM_7;
    case '!': return '1';
    case '@': return '2';
    case '#': return '3';
    case '$': return '4';
    case '%': return '5';
    case '^': return '6';
    case '&': return '7';
    case '*': return '8';
    case '(': return '9';
    case ')': return '0';
    default: return 0;
  }
  // clang-format on
}

// ESC [ or ESC O sequences of cursor, editing and function keys; returns bytes used.
int EscapeSequence(const unsigned char* p, int n, int* vk) {
  if (n >= 3 && (p[1] == '[' || p[1] == 'O')) {
    switch (p[2]) {
      case 'A': *vk = VK_UP; return 3;
      case 'B': *vk = VK_DOWN; return 3;
      case 'C': *vk = VK_RIGHT; return 3;
      case 'D': *vk = VK_LEFT; return 3;
      case 'H': *vk = VK_HOME; return 3;
      case 'F': *vk = VK_END; return 3;
      case 'P': *vk = VK_F1; return 3;
      case 'Q': *vk = VK_F2; return 3;
      case 'R': *vk = VK_F3; return 3;
      case 'S': *vk = VK_F4; return 3;
      default: break;
    }
    if (n >= 4 && p[1] == '[' && p[3] == '~') {
      const int codes[] = {0, VK_HOME, VK_INSERT, VK_DELETE, VK_END, VK_PRIOR, VK_NEXT};
      const int k = p[2] - '0';
      if (k >= 1 && k <= 6) {
        *vk = codes[k];
        return 4;
      }
    }
  }
  *vk = VK_ESCAPE;
  return 1;
}

void Reader() {
  unsigned char buffer[256];
  for (;;) {
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (int i = 0; i < n;) {
      int vk = 0;
      if (buffer[i] == 0x1B) {
        i += EscapeSequence(buffer + i, int(n - i), &vk);
      } else {
        vk = KeyForByte(buffer[i]);
        ++i;
      }
      Press(vk);
    }
  }
  for (;;) {
    PostEndOfInput();
    Sleep(10);
  }
}

void RestoreAndRaise(int signal) {
  RestoreTerminal();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

void StartTerminalKeyboard() {
  if (!useTerminal.load()) return;
  std::call_once(startOnce, [] {
    if (isatty(0) && tcgetattr(0, &savedTermios) == 0) {
      struct termios raw = savedTermios;
      raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      if (tcsetattr(0, TCSANOW, &raw) == 0) {
        termiosSaved.store(1);
        std::atexit(RestoreTerminal);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(s, RestoreAndRaise);
      }
    }
    // Without a thread to read it (the system has none to give) standard input is simply
    // not the keyboard; the program goes on.
    try {
      std::thread(Reader).detach();
    } catch (const std::system_error&) {}
  });
}

void RestoreTerminal() {
  if (termiosSaved.exchange(0)) tcsetattr(0, TCSANOW, &savedTermios);
}

}  // namespace compat

void CompatUseTerminalKeyboard(int32_t on) { compat::useTerminal.store(on ? 1 : 0); }
