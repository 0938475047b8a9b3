#include "app/write_report.h"

#include "base/utf8.h"

FailedWritesReport ReportFailedWrites(const std::wstring& count, bool several,
                                      const std::wstring& folder, const std::wstring& first,
                                      const TileWrite& why) {
  const std::wstring reason = why.Reason();
  FailedWritesReport report;
  report.box = count + L" files could not be written to the Output Directory   \n\n" + folder +
               L"\n\n" + (several ? L"The first: " : L"") + first + L"\n" + reason;
  report.logLine = WideToUtf8(count + L" files could not be written: " + first + L" - " + reason);
  return report;
}
