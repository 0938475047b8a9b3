// The display backend on SDL2: windows and their surfaces, events turned into window
// messages with Windows virtual-key codes, message boxes, the cursor and the desktop size,
// and the desktop's changes from the X events of SDL's own connection. Every SDL video
// call happens on the one thread that pumps display events. Windows inside another
// program's window are made by x11_preview.cpp and wrapped here.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "compat/win32/display_sdl.h"
#include "compat/win32/display_keys.h"
#include "compat/win32/icon.h"
#include "compat/win32/text.h"
#include "compat/win32/x11_preview.h"

namespace compat {
namespace {

bool running = false;
std::atomic<void (*)()> clipboardListener{nullptr};
Clock::time_point lastParentCheck;

// SDL has no event for a change of the desktop's size or rotation, and tells of the
// clipboard only when another program takes it from SDL. Both come as X events once
// selected on SDL's own connection and window.
int fixesEventBase = -1, randrEventBase = -1;
bool desktopWatched = false;
int knownWidth = 0, knownHeight = 0, knownRotation = 0;

void WatchDesktop(SDL_Window* sdl) {
  if (desktopWatched) return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* d = info.info.x11.display;
  const ::Window xw = info.info.x11.window;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  int error = 0;
  if (XFixesQueryExtension(d, &fixesEventBase, &error))
    XFixesSelectSelectionInput(d, xw, XInternAtom(d, "CLIPBOARD", False),
                               XFixesSetSelectionOwnerNotifyMask);
  else
    fixesEventBase = -1;
  if (XRRQueryExtension(d, &randrEventBase, &error))
    XRRSelectInput(d, xw, RRScreenChangeNotifyMask);
  else
    randrEventBase = -1;
  XFlush(d);
  knownWidth = DisplayWidth(d, DefaultScreen(d));
  knownHeight = DisplayHeight(d, DefaultScreen(d));
  knownRotation = RR_Rotate_0;
  desktopWatched = true;
}

void TranslateX11Event(XEvent& xe) {
  if (fixesEventBase >= 0 && xe.type == fixesEventBase + XFixesSelectionNotify) {
    if (void (*changed)() = clipboardListener.load()) changed();
  } else if (randrEventBase >= 0 && xe.type == randrEventBase + RRScreenChangeNotify) {
    XRRUpdateConfiguration(&xe);
    const auto& change = reinterpret_cast<XRRScreenChangeNotifyEvent&>(xe);
    if (change.width != knownWidth || change.height != knownHeight ||
        change.rotation != knownRotation) {
      knownWidth = change.width;
      knownHeight = change.height;
      knownRotation = change.rotation;
      BroadcastDisplayChange(knownWidth, knownHeight);
    }
  }
}

// Where the last move event put the pointer on the desktop, for GetCursorPos on threads
// that may not ask SDL.
std::atomic<int32_t> pointerKnown{0}, pointerX{0}, pointerY{0};

Uint32 wakeEventType = 0;
int appliedCursor = INT_MIN;
// Atomic, outside the lock: ShowCursor counts on any thread, and the display thread shows
// or hides the cursor by it each time it pumps its events.
std::atomic<int32_t> cursorCounter{0};

std::unordered_map<Uint32, HWND>& ByWindowId() {
  static auto* map = new std::unordered_map<Uint32, HWND>;
  return *map;
}

// Message boxes need a UTF-8 locale in the environment to show text beyond ASCII.
void EnsureUtf8Locale() {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value && *value) {
      if (std::strstr(value, "UTF-8") || std::strstr(value, "utf8") || std::strstr(value, "UTF8"))
        return;
      break;
    }
  }
  setenv("LC_ALL", "C.UTF-8", 1);
}

HWND WindowFor(Uint32 id) {
  Guard guard;
  auto it = ByWindowId().find(id);
  if (it != ByWindowId().end()) return it->second;
  Window* active = ActiveTopLevelWindow();
  return active ? active->handle : nullptr;
}

WPARAM MouseKeys(Uint32 buttons) {
  WPARAM keys = 0;
  if (buttons & SDL_BUTTON_LMASK) keys |= MK_LBUTTON;
  if (buttons & SDL_BUTTON_RMASK) keys |= MK_RBUTTON;
  if (buttons & SDL_BUTTON_MMASK) keys |= MK_MBUTTON;
  const SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_SHIFT) keys |= MK_SHIFT;
  if (mod & KMOD_CTRL) keys |= MK_CONTROL;
  return keys;
}

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!window) return;
  Guard guard;
  PostToWindow(window, message, wParam, lParam);
}

void TranslateEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: {
      HWND window = WindowFor(e.window.windowID);
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        Post(window, WM_CLOSE, 0, 0);
      } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        Guard guard;
        if (Window* w = FindWindowRecord(window)) {
          InvalidateWindow(w);
          MarkDirty(w, 0, 0, w->width, w->height);
        }
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int vk = VirtualKeyFor(e.key.keysym.scancode, e.key.keysym.sym);
      if (!vk) break;
      const bool up = e.type == SDL_KEYUP;
      // Every key, Alt and F10 included, comes as WM_KEYDOWN/WM_KEYUP, so the input state
      // sees the modifier keys too (Windows itself reports Alt and F10 as system keys).
      LPARAM lParam = 1;
      if (e.key.repeat || up) lParam |= LPARAM(1) << 30;
      if (up) lParam |= LPARAM(1u << 31);
      const UINT message = up ? WM_KEYUP : WM_KEYDOWN;
      Post(WindowFor(e.key.windowID), message, WPARAM(vk), lParam);
      break;
    }
    case SDL_MOUSEMOTION: {
      if (SDL_Window* sdl = SDL_GetWindowFromID(e.motion.windowID)) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(sdl, &x, &y);
        pointerX = x + e.motion.x;
        pointerY = y + e.motion.y;
        pointerKnown = 1;
      }
      Post(WindowFor(e.motion.windowID), WM_MOUSEMOVE, MouseKeys(e.motion.state),
           MAKELPARAM(e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      UINT message;
      if (e.button.button == SDL_BUTTON_LEFT)
        message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      else if (e.button.button == SDL_BUTTON_RIGHT)
        message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      else if (e.button.button == SDL_BUTTON_MIDDLE)
        message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      else
        break;
      Post(WindowFor(e.button.windowID), message, MouseKeys(SDL_GetMouseState(nullptr, nullptr)),
           MAKELPARAM(e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      int y = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      int x = 0, yy = 0;
      SDL_GetGlobalMouseState(&x, &yy);
      Post(WindowFor(e.wheel.windowID), WM_MOUSEWHEEL,
           MAKEWPARAM(MouseKeys(SDL_GetMouseState(nullptr, nullptr)), short(y * WHEEL_DELTA)),
           MAKELPARAM(x, yy));
      break;
    }
    case SDL_SYSWMEVENT:
      if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11)
        TranslateX11Event(e.syswm.msg->msg.x11.event);
      break;
    default: break;
  }
}

// SDL connects to the desktop's session bus when it starts (for the screensaver). Told no
// bus address, the D-Bus library looks for the user's bus and, when there is none, tries to
// start one for us through dbus-launch, and that attempt loses a block it read (a leak the
// sanitizers report at the end of the run). The program needs no bus of its own: without a
// session bus address it is given the user bus's, where the library looks first, so a user
// bus is found as before and a missing one makes the connection fail, starting nothing.
void AvoidBusAutolaunch() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder =
      runtime && *runtime ? std::string(runtime) : "/run/user/" + std::to_string(getuid());
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder + "/bus").c_str(), 1);
}

}  // namespace

bool DisplayAvailable() {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

bool DisplayStart() {
  if (running) return true;
  EnsureUtf8Locale();
  // A software window surface: SDL's accelerated path puts a GL renderer behind it, which
  // makes every present far slower and the first surface take a long time.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // SIGINT and SIGTERM keep their ordinary meaning: they end the program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  AvoidBusAutolaunch();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  wakeEventType = SDL_RegisterEvents(1);
  SDL_StopTextInput();  // keys only: no input method windows, no text events
  running = true;
  return true;
}

bool DisplayIsVirtual() {
  if (!running) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

bool DisplayCreateWindow(Window* w) {
  if (!running) return false;
  if (w->foreignParent) {
    // SDL cannot make a child of a foreign window: we make it and SDL wraps it.
    const unsigned long child =
        PreviewCreateChild(w->foreignParentId, std::max(w->width, 1), std::max(w->height, 1));
    if (!child) return false;
    SDL_Window* sdl = SDL_CreateWindowFrom(reinterpret_cast<void*>(child));
    if (!sdl) {
      PreviewDestroyChild(child);
      return false;
    }
    w->backend = sdl;
    w->foreignChild = child;
    ByWindowId()[SDL_GetWindowID(sdl)] = w->handle;
    return true;
  }
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (!(w->style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* sdl = SDL_CreateWindow(ToUtf8(w->title.c_str()).c_str(), w->x, w->y,
                                     std::max(w->width, 1), std::max(w->height, 1), flags);
  if (!sdl) return false;
  SDL_SetWindowMaximumSize(sdl, std::max(w->width, 1), std::max(w->height, 1));
  if (!(w->style & WS_CHILD)) WatchDesktop(sdl);
  int iconWidth = 0, iconHeight = 0;
  const uint32_t* icon = nullptr;
  if (IconPixels(w->icon, &iconWidth, &iconHeight, &icon)) {
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(icon), iconWidth, iconHeight, 32,
                                           iconWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    if (picture) {
      SDL_SetWindowIcon(sdl, picture);
      SDL_FreeSurface(picture);
    }
  }
  w->backend = sdl;
  ByWindowId()[SDL_GetWindowID(sdl)] = w->handle;
  return true;
}

void DisplayShowWindow(Window* w, bool show) {
  SDL_Window* sdl = static_cast<SDL_Window*>(w->backend);
  if (!sdl) return;
  if (show) {
    SDL_ShowWindow(sdl);
    SDL_RaiseWindow(sdl);
    MarkDirty(w, 0, 0, w->width, w->height);
  } else {
    SDL_HideWindow(sdl);
  }
}

void DisplayMoveWindow(Window* w) {
  SDL_Window* sdl = static_cast<SDL_Window*>(w->backend);
  if (!sdl || w->foreignParent) return;
  const int width = std::max(w->width, 1), height = std::max(w->height, 1);
  SDL_SetWindowMaximumSize(sdl, std::max(width, 16384), std::max(height, 16384));
  SDL_SetWindowSize(sdl, width, height);
  SDL_SetWindowMaximumSize(sdl, width, height);
  SDL_SetWindowPosition(sdl, w->x, w->y);
  MarkDirty(w, 0, 0, w->width, w->height);
}

void DisplayDestroyWindow(Window* w) {
  SDL_Window* sdl = static_cast<SDL_Window*>(w->backend);
  if (!sdl) return;
  ByWindowId().erase(SDL_GetWindowID(sdl));
  SDL_DestroyWindow(sdl);
  w->backend = nullptr;
  if (w->foreignChild) {
    PreviewDestroyChild(w->foreignChild);
    w->foreignChild = 0;
  }
}

void DisplayPump() {
  if (!running) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type != wakeEventType) TranslateEvent(e);
  }
  // A window inside another program's window goes when that window goes, as a child does.
  const Clock::time_point now = Clock::now();
  if (now - lastParentCheck < std::chrono::milliseconds(200)) return;
  lastParentCheck = now;
  std::vector<HWND> orphans;
  {
    Guard guard;
    for (Window* w : WindowsOf(Self())) {
      if (w->foreignChild && PreviewParentGone(w->foreignParentId)) orphans.push_back(w->handle);
    }
  }
  for (HWND orphan : orphans) DestroyWindow(orphan);
}

void DisplayPresentDirty() {
  if (!running) return;
  Guard guard;
  for (Window* w : WindowsOf(Self())) {
    if (!w->dirty || !w->backend || !w->visible) continue;
    w->dirty = false;
    SDL_Window* sdl = static_cast<SDL_Window*>(w->backend);
    SDL_Surface* surface = SDL_GetWindowSurface(sdl);
    if (!surface) continue;
    const int right = std::min(w->dirtyRight, std::min(w->width, surface->w));
    const int bottom = std::min(w->dirtyBottom, std::min(w->height, surface->h));
    const int left = std::max(w->dirtyLeft, 0), top = std::max(w->dirtyTop, 0);
    if (left >= right || top >= bottom) continue;
    const uint32_t* from = w->pixels.data() + size_t(top) * size_t(w->width) + size_t(left);
    uint8_t* to = static_cast<uint8_t*>(surface->pixels) + size_t(top) * size_t(surface->pitch) +
                  size_t(left) * 4;
    SDL_LockSurface(surface);
    if (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
        surface->format->format == SDL_PIXELFORMAT_ARGB8888) {
      // B, G, R, X in memory, as ours: rows copy as they are.
      for (int y = top; y < bottom; ++y, from += w->width, to += surface->pitch)
        std::memcpy(to, from, size_t(right - left) * 4);
    } else {
      SDL_ConvertPixels(right - left, bottom - top, SDL_PIXELFORMAT_RGB888, from, w->width * 4,
                        surface->format->format, to, surface->pitch);
    }
    SDL_UnlockSurface(surface);
    SDL_Rect rect = {left, top, right - left, bottom - top};
    SDL_UpdateWindowSurfaceRects(sdl, &rect, 1);
  }
}

void DisplayWait(int milliseconds) {
  if (!running) return;
  // Nothing tells us when the host's window goes: look again a few times a second.
  if (PreviewChildrenExist() && (milliseconds < 0 || milliseconds > 200)) milliseconds = 200;
  if (milliseconds < 0)
    SDL_WaitEvent(nullptr);
  else
    SDL_WaitEventTimeout(nullptr, milliseconds);
}

void DisplayWake() {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = wakeEventType;
  SDL_PushEvent(&e);
}

int DisplayCountCursor(bool show) {
  return show ? cursorCounter.fetch_add(1) + 1 : cursorCounter.fetch_sub(1) - 1;
}

int DisplayCursorCounter() { return cursorCounter.load(); }

void DisplaySetClipboardListener(void (*changed)()) { clipboardListener.store(changed); }

void DisplayApplyCursor() {
  if (!running) return;
  const int counter = cursorCounter.load();
  const int want = counter >= 0 ? 1 : 0;
  if (want == appliedCursor) return;
  appliedCursor = want;
  SDL_ShowCursor(want ? SDL_ENABLE : SDL_DISABLE);
}

bool DisplayDesktopSize(int* width, int* height) {
  if (X11DesktopSize(width, height)) return true;
  SDL_DisplayMode mode;
  if (running && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    *width = mode.w;
    *height = mode.h;
    return true;
  }
  return false;
}

bool DisplayCursorPosition(int* x, int* y) {
  bool here;
  {
    Guard guard;
    ThreadRecord* display = DisplayThread();
    here = display != nullptr && display == Self();
  }
  if (here && running) {
    SDL_GetGlobalMouseState(x, y);
    pointerX = *x;
    pointerY = *y;
    pointerKnown = 1;
    return true;
  }
  if (pointerKnown.load() == 0) return false;
  *x = pointerX.load();
  *y = pointerY.load();
  return true;
}

namespace {

// SDL shows its box from a process of its own (a fork that draws the box, or a dialog
// program it starts), and waits for it on the thread that asked. That process must end
// with the program however the program ends (a signal, a close, a crash), or the box stays
// on screen by itself: every process forked while a thread of ours asks for a box is told
// to die with the thread that forked it, which is that waiting thread. Other forks of the
// process are left as they are. The flag is the asking thread's own, and the forked
// child, a copy of that thread, reads its copy.
thread_local bool askingForBox = false;
pid_t boxParent = 0;

void BoxProcessEndsWithItsParent() {
  if (!askingForBox) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != boxParent) _exit(0);  // the parent went before the line above
}

void TieBoxProcessesToTheirParent() {
  static const bool registered = [] {
    boxParent = getpid();
    return pthread_atfork(nullptr, nullptr, BoxProcessEndsWithItsParent) == 0;
  }();
  (void)registered;
}

}  // namespace

int DisplayMessageBox(const wchar_t* text, const wchar_t* caption, UINT type) {
  if (!DisplayAvailable()) return -1;
  TieBoxProcessesToTheirParent();
  EnsureUtf8Locale();
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  const UINT icon = type & 0xF0;
  if (icon == MB_ICONERROR)
    flags = SDL_MESSAGEBOX_ERROR;
  else if (icon == MB_ICONWARNING)
    flags = SDL_MESSAGEBOX_WARNING;
  // No parent window: with one the box is placed off-centre.
  askingForBox = true;
  const int shown =
      SDL_ShowSimpleMessageBox(flags, ToUtf8(caption).c_str(), ToUtf8(text).c_str(), nullptr);
  askingForBox = false;
  return shown == 0 ? IDOK : -1;
}

}  // namespace compat
