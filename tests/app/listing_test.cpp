// Which entries of the input folder are listed as pictures.
#include <gtest/gtest.h>
#include <windows.h>

#include "app/listing.h"

namespace {

TEST(ListedPicture, OwnNameEndsInPngAndNoFolder) {
  struct Case {
    const wchar_t* name;
    uint32_t attributes;
    bool listed;
  } cases[] = {
      {L"photo.png", FILE_ATTRIBUTE_ARCHIVE, true},
      {L"PHOTO.PNG", FILE_ATTRIBUTE_ARCHIVE, true},
      {L"Photo.pNg", FILE_ATTRIBUTE_NORMAL, true},
      {L"read only.png", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, true},
      {L"a.b.png", FILE_ATTRIBUTE_ARCHIVE, true},
      {L".png", FILE_ATTRIBUTE_ARCHIVE, true},
      // What "*.png" matches on Windows through a short name.
      {L"photo.png~", FILE_ATTRIBUTE_ARCHIVE, false},
      {L"photo.pngx", FILE_ATTRIBUTE_ARCHIVE, false},
      {L"photo.png.txt", FILE_ATTRIBUTE_ARCHIVE, false},
      {L"photo.pn", FILE_ATTRIBUTE_ARCHIVE, false},
      {L"png", FILE_ATTRIBUTE_ARCHIVE, false},
      {L"photopng", FILE_ATTRIBUTE_ARCHIVE, false},
      {L"", FILE_ATTRIBUTE_ARCHIVE, false},
      {L"folder.png", FILE_ATTRIBUTE_DIRECTORY, false},
      {L"FOLDER.PNG", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, false},
      // Only the ASCII letters fold: a fullwidth letter is another name.
      {L"photo.\xFF50ng", FILE_ATTRIBUTE_ARCHIVE, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ListedPicture(c.name, c.attributes), c.listed) << c.name;
}

}  // namespace
