// A picture chosen at random from XScreenSaver's image folder.
#pragma once

#include <random>
#include <string>

#include "platform/host/pictures/picture.h"

// A picture from `folder` and its subfolders (PNG, PPM, JPEG, by their names' endings), chosen
// at random; the next at random when one cannot be read. False with one line in `failure` when
// none can, or none could by `deadline`.
bool PickFolderPicture(const std::string& folder, std::mt19937& random, Picture& picture,
                       std::string& failure, PictureDeadline deadline = PictureDeadline::max());
