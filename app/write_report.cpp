#include "app/write_report.h"

#include <cstdint>

FailedWritesReport ReportFailedWrites(const std::wstring& count, bool several,
                                      const std::wstring& folder, const std::wstring& first,
                                      const TileWrite& why) {
  const std::wstring reason = why.Reason();
  FailedWritesReport report;
  report.box = count + L" files could not be written to the Output Directory   \n\n" + folder +
               L"\n\n" + (several ? L"The first: " : L"") + first + L"\n" + reason;
  report.logLine = LogText(count + L" files could not be written: " + first + L" - " + reason);
  return report;
}

std::string LogText(const std::wstring& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = uint32_t(text[i]);
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() &&
        uint32_t(text[i + 1]) >= 0xDC00 && uint32_t(text[i + 1]) < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[++i]) - 0xDC00);
    else if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
      c = 0xFFFD;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}
