// Xlib of our own beside SDL's connection: the preview's windows inside another program's
// window (SDL cannot make a child of a foreign window, so we make it and SDL wraps it),
// and the desktop's size read anew.
//
// The preview connection, and the error flag its handler sets, are used only with the
// window system's lock held (creating, checking and destroying the children happen on the
// display thread inside a Guard; the size of a foreign window is asked inside one by any
// thread), so Xlib sees one caller at a time. The count of children is the display
// thread's alone.
#include <X11/Xlib.h>

#include <cstdlib>

#include "compat/win32/x11_preview.h"

#include "compat/win32/threads.h"

namespace compat {
namespace {

int foreignError = 0;
int RecordXError(Display*, XErrorEvent*) {
  foreignError = 1;
  return 0;
}
int foreignWindows = 0;  // how many of our windows live inside another program's

// Xlib's default error handler would end the program when the foreign window vanishes;
// ours notes it.
Display* ForeignConnection() {
  static Display* display = [] {
    Display* d = XOpenDisplay(nullptr);
    if (d) XSetErrorHandler(RecordXError);
    return d;
  }();
  return display;
}

bool HasX11() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

}  // namespace

unsigned long PreviewCreateChild(unsigned long parent, int width, int height) {
  Display* d = ForeignConnection();
  if (!d) return 0;
  foreignError = 0;
  const ::Window child =
      XCreateSimpleWindow(d, parent, 0, 0, unsigned(width), unsigned(height), 0, 0, 0);
  XMapWindow(d, child);
  XSync(d, False);
  if (foreignError || !child) return 0;
  ++foreignWindows;
  return child;
}

void PreviewDestroyChild(unsigned long child) {
  if (Display* d = ForeignConnection()) {
    XDestroyWindow(d, child);  // an error if the host took it with its own: noted
    XSync(d, False);
  }
  --foreignWindows;
}

bool PreviewParentGone(unsigned long parent) {
  Display* d = ForeignConnection();
  XWindowAttributes attributes;
  foreignError = 0;
  const Status ok = XGetWindowAttributes(d, parent, &attributes);
  XSync(d, False);
  return !ok || foreignError;
}

bool PreviewChildrenExist() { return foreignWindows > 0; }

bool DisplayForeignWindowRect(unsigned long id, RECT* rect) {
  if (!HasX11() || id == 0) return false;
  Display* display = ForeignConnection();
  if (!display) return false;
  foreignError = 0;
  XWindowAttributes attributes;
  const Status ok = XGetWindowAttributes(display, id, &attributes);
  XSync(display, False);
  if (!ok || foreignError) return false;
  *rect = {0, 0, attributes.width, attributes.height};
  return true;
}

bool X11DesktopSize(int* width, int* height) {
  if (!HasX11()) return false;
  // A connection of its own reports the root window's size as it is now.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  *width = DisplayWidth(display, DefaultScreen(display));
  *height = DisplayHeight(display, DefaultScreen(display));
  XCloseDisplay(display);
  return true;
}

}  // namespace compat
