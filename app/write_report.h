// The report of a run's tiles that could not be written, for its box and its log.
#pragma once
#include <cstdint>
#include <string>

#include "app/tile_file.h"

struct FailedWritesReport {
  std::wstring box;     // the box's text
  std::string logLine;  // the log's line, UTF-8
};

// count is "N of M"; several: more than one failed, so the named one is the first of them;
// folder is the Output Directory as the user is shown it; first and why are the first
// tile that failed and the reason.
FailedWritesReport ReportFailedWrites(const std::wstring& count, bool several,
                                      const std::wstring& folder, const std::wstring& first,
                                      const TileWrite& why);

// The log's line (UTF-8) of a run whose tiles, count of them, left out text or a colour
// profile of their picture too large to carry (MaxCarriedChunkBytes); first names the
// first such picture.
std::string LargeChunksLine(int32_t count, const std::wstring& first);
