#include "host/sprite_pictures.h"

#include "imageio/imageio.h"

// Session rule: every AcquireGdiplus below is matched by exactly one ReleaseGdiplus on
// every path. OpenPicture either returns true with the session held, the picture loaded
// and its pixels locked, or returns false with everything already released;
// ClosePicture undoes a successful OpenPicture in the order unlock, bitmap, session.
namespace {

// A picture that decodes to nothing lockable counts as a picture that is not there.
bool OpenPicture(const wchar_t* name, int32_t requestedWidth, int32_t requestedHeight,
                 SpritePicture* picture, std::wstring* failure) {
  AcquireGdiplus();
  if (LoadCurrentBitmap(name, -1) == 0) {
    *failure = LoadFailure;
    ReleaseGdiplus();
    return false;
  }
  failure->clear();
  if (requestedWidth != -1) ScaleCurrentBitmap(requestedWidth, requestedHeight);
  const bool locked = LockBitmapPixels(CurrentBitmap, ImageFormatARGB) != 0 &&
                      PixelLock.Scan0 != nullptr && PixelLock.Width > 0 && PixelLock.Height > 0;
  if (!locked) {
    UnlockBitmapPixels();
    ReleaseCurrentBitmap();
    ReleaseGdiplus();
    return false;
  }
  *picture = {PixelLock.Width, PixelLock.Height, PixelLock.Stride, PixelLock.Scan0};
  return true;
}

void ClosePicture() {
  UnlockBitmapPixels();
  ReleaseCurrentBitmap();
  ReleaseGdiplus();
}

}  // namespace

const PictureSourceRecord ImagePictureSource = {OpenPicture, ClosePicture};
