// The digest of a picture, or of a part of it, as the headless host's --digest gives a frame's:
// what the tests compare screenshots by.
#pragma once

#include <string>

#include "platform/host/pictures/picture.h"

// The part of `picture` at x, y of size width x height; an empty picture when the part does not
// lie within it (a screenshot smaller than the test expects), whose digest matches no frame.
Picture Crop(const Picture& picture, int x, int y, int width, int height);

std::string Digest(const Picture& picture);
