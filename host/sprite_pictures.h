// The image library as the sprites' picture source: what the host installs as
// PictureSource (sprite/picture_source.h).
#pragma once
#include "sprite/picture_source.h"

extern const PictureSourceRecord ImagePictureSource;
