// The file and font tests read real pictures: the image library's reader is installed as
// the sprites' picture source before any test runs, as the host does at start-up.
#include "host/sprite_pictures.h"

namespace {
struct InstallImagePictures {
  InstallImagePictures() { PictureSource = ImagePictureSource; }
};
__attribute__((init_priority(200))) InstallImagePictures install;
}  // namespace
