// Rows filtered as the format has them: each row's bytes (colours, or packed palette
// indices) behind the number of the filter that made them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "pngwrite/palette.h"
#include "pngwrite/pngwrite.h"

namespace pngwrite {

// Writes rows [first, first + count) of source, each filtered and preceded by its filter
// type, into out; false when out of memory. With a palette the rows are its packed indices
// (filtered bytewise), else the colours (RGBA when the source has alpha, else RGB). filter:
// 0-4 that filter on every row, -1 the best of all five per row by the smallest sum of
// signed bytes, -2 so among up, sub and Paeth, -3 the best of all five by the entropy of
// the row's bytes (the previous row's filter helped by 2%). The row above first is read again from the source, so stripes of rows can be
// filtered on different threads at once.
bool FilterRows(const RowSource& source, const Palette* palette, int filter, int32_t first,
                int32_t count, uint8_t* out);

}  // namespace pngwrite
