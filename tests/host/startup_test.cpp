/*
 * Feeds literal command lines to ReadExeName and ParseCommandLine and checks the globals and
 * return values they leave. Each table row is planted with CompatSetCommandLine before the call,
 * since both functions take the line from there and not as an argument. Message boxes end up in
 * Events, which is how a row tells a shown help text from silence.
 */
#include "host_fixture.h"

#include <string>

namespace {

class StartupTest : public HostTest {};

TEST_F(StartupTest, ReadExeNameTakesTheNameUpToTheFirstDot) {
  // A name is cut at 255 characters, so 300 of them come back as 255. The rows also show that a
  // dot counts only after the last backslash: C:\a.b\plain gives plain.
  const std::wstring longName(300, L'n');
  struct Case {
    std::wstring line;
    std::wstring name;
  } cases[] = {
      {L"\"C:\\Games\\My.Demo.exe\" /s", L"My"},
      {L"D:\\x\\saver.scr", L"saver"},
      {L"saver.scr", L"saver"},
      {L"\"C:\\dir\\\"", L""},
      {L"C:\\a.b\\plain", L"plain"},
      {L"C:\\" + longName + L".exe", longName.substr(0, 255)},
  };
  for (const Case& c : cases) {
    CompatSetCommandLine(c.line.c_str());
    ReadExeName();
    EXPECT_EQ(std::wstring(ExeName), c.name) << c.name.size();
  }
}

TEST_F(StartupTest, ParseCommandLineDecidesTheRunMode) {
  struct Case {
    const wchar_t* line;
    bool painter;
    int32_t result, screensaver, preview, config;
    intptr_t parent;
    bool help;
  } cases[] = {
      {L"prog", false, 0, 0, 0, 0, 0, false},
      {L"prog /s", false, 0, 1, 0, 0, 0, false},
      {L"prog /S", false, 0, 1, 0, 0, 0, false},
      {L"prog /s /p 5", false, 0, 1, 0, 0, 0, false},
      {L"prog /p 5", false, 0, 0, 1, 0, 5, false},
      {L"prog /P 1234", false, 0, 0, 1, 0, 1234, false},
      {L"prog /p 0", false, 1, 0, 0, 0, 0, false},
      {L"prog /p abc", false, 1, 0, 0, 0, 0, false},
      {L"prog /p", false, 1, 0, 0, 0, 0, true},
      {L"prog /p", true, 0, 0, 0, 1, 0, false},
      {L"prog /c", false, 1, 0, 0, 0, 0, true},
      {L"prog /x 3", true, 0, 0, 0, 1, 0, false},
  };
  for (const Case& c : cases) {
    Events.clear();
    PreviewParent = nullptr;
    // The painter decides what an unusable switch does: with one, "/p" alone selects config mode
    // and returns 0; without one, it shows the help and returns 1.
    EventHooks.ConfigPainter = c.painter ? +[] {} : nullptr;
    CompatSetCommandLine(c.line);
    const std::string label(c.line, c.line + wcslen(c.line));
    EXPECT_EQ(ParseCommandLine(), c.result) << label;
    EXPECT_EQ(ScreensaverMode, c.screensaver) << label;
    EXPECT_EQ(PreviewMode, c.preview) << label;
    EXPECT_EQ(ConfigMode, c.config) << label;
    if (c.preview) {
      EXPECT_EQ(reinterpret_cast<intptr_t>(PreviewParent), c.parent) << label;
    }
    if (c.help) {
      ASSERT_EQ(Events.size(), 1u) << label;
      EXPECT_EQ(Events[0], "box:    Brisovanta:" + Narrow(AppDescriptor.HelpText)) << label;
    } else {
      EXPECT_TRUE(Events.empty()) << label;
    }
  }
}

TEST_F(StartupTest, DefaultHelpTextIsBilingual) {
  const std::wstring text = AppDescriptor.HelpText;
  EXPECT_EQ(text.substr(0, 15), L"\nExit - key Esc");
  EXPECT_NE(text.find(L"Выход - клавиша Esc"), std::wstring::npos);
  EXPECT_NE(text.find(L"углу   \nпосле Запуска.\n "), std::wstring::npos);
  EXPECT_EQ(text.back(), L' ');
}

}  // namespace
