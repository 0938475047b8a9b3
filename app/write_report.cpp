/*
 * Composes the wording for failed writes and for oversized chunks left out; nothing here displays
 * or logs it.
 */
#include "app/write_report.h"

#include "base/utf8.h"
#include "imageio/png_read.h"

FailedWritesReport ReportFailedWrites(const std::wstring& count, bool several,
                                      const std::wstring& folder, const std::wstring& first,
                                      const TileWrite& why) {
  // Fetched once, so box and log give the same reason.
  const std::wstring reason = why.Reason();
  FailedWritesReport report;
  report.box = count + L" files could not be written to the Output Directory   \n\n" + folder +
               L"\n\n" + (several ? L"The first: " : L"") + first + L"\n" + reason;
  report.logLine = WideToUtf8(count + L" files could not be written: " + first + L" - " + reason);
  return report;
}

std::string LargeChunksLine(int32_t count, const std::wstring& first) {
  // Shifting by 20 divides by 1048576 and drops the remainder, so a limit of 1.5 MB would read as
  // 1.
  const std::wstring megabytes = std::to_wstring(MaxCarriedChunkBytes >> 20);
  return WideToUtf8(L"Text or colour profiles larger than " + megabytes +
                    L" MB were not copied to " + std::to_wstring(count) +
                    (count == 1 ? L" tile: " : L" tiles, the first: ") + first);
}
