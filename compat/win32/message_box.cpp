// Modal message boxes: the box runs on a helper thread (or the test hook, or standard
// error without a display) while the caller keeps dispatching its own messages, until the
// box is answered or a quit message comes.
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include "compat/win32/display_sdl.h"
#include "compat/win32/messages.h"
#include "compat/win32/text.h"
#include "compat/win32/threads.h"
#include "win32/compat.h"

int (*CompatMessageBoxHook)(HWND owner, const wchar_t* text, const wchar_t* caption,
                            UINT type) = nullptr;

using namespace compat;

namespace {
struct BoxState {
  std::atomic<int32_t> done{0};
  int result = IDOK;
};

int HeadlessBox(const wchar_t* text, const wchar_t* caption) {
  std::fprintf(stderr, "%s\n%s\n", ToUtf8(caption ? caption : L"").c_str(),
               ToUtf8(text ? text : L"").c_str());
  std::fflush(stderr);
  return IDOK;
}
}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  auto hook = CompatMessageBoxHook;
  if (!hook && CompatHeadless()) return HeadlessBox(text, caption);
  // The box runs on a helper thread; this thread keeps dispatching its own messages until
  // the box is answered, as a modal box does.
  ThreadRecord* self = Self();
  {
    Guard guard;
    KeepRecord(self);  // the helper wakes it, even after this call is gone
  }
  // Shared: the helper may outlive a caller that gets terminated while the box is open.
  auto state = std::make_shared<BoxState>();
  std::wstring boxText = text ? text : L"", boxCaption = caption ? caption : L"";
  const auto box = [state, self, hook, owner, boxText, boxCaption, type] {
    int result = hook ? hook(owner, boxText.c_str(), boxCaption.c_str(), type)
                      : DisplayMessageBox(boxText.c_str(), boxCaption.c_str(), type);
    if (result < 0) result = HeadlessBox(boxText.c_str(), boxCaption.c_str());
    Guard guard;
    state->result = result;
    state->done.store(1);
    WakeThread(self);
  };
  // When the system has no thread to give, the box is answered on this thread: the message
  // is still shown, only this thread's own messages wait for it.
  try {
    std::thread(box).detach();
  } catch (const std::system_error&) {
    box();
  }
  MSG msg;
  while (!state->done.load()) {
    if (!FetchMessage(&msg, true, true, &state->done)) continue;
    if (msg.message == WM_QUIT) {
      // As the platform's modal loops do: a quit message ends the box unanswered (0) and
      // is posted again for the loop outside it. The helper's box, if still shown, goes
      // with the process.
      PostQuitMessage(int(msg.wParam));
      return 0;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return state->result;
}
