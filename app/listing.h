// Which entries of the input folder are pictures to convert.
#pragma once
#include <cstdint>

// True for an entry whose own name ends in ".png", in any case, and that is no folder.
// The platform's wildcard alone is not enough: on Windows "*.png" also matches a name such
// as "photo.png~" or "photo.pngx" through its short 8.3 alias ("PHOTO~1.PNG"), and a folder
// named like a picture matches too.
bool ListedPicture(const wchar_t* name, uint32_t attributes);
