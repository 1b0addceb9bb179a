// Reading JPEG pictures (with libjpeg-turbo) for the image folder that XScreenSaver's settings
// name.
#pragma once

#include <string>

#include "platform/host/picture.h"

// Whether the file starts as a JPEG does (FF D8 FF).
bool LooksLikeJpeg(const std::string& path);

// A baseline or progressive JPEG, greyscale or colour, up to the largest picture (2^25 pixels).
// False with a one-line reason in `error` for a missing, malformed, truncated or too large file.
bool ReadJpegFile(const std::string& path, Picture& picture, std::string& error);
