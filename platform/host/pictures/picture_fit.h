// A picture fitted whole into another size, keeping its shape.
#pragma once

#include "platform/host/pictures/picture.h"

// The picture fitted whole into width x height, keeping its shape, centred on black; scaled by
// pixman (bilinear, its edges not faded). Empty when there is no memory for it.
Picture FitPicture(const Picture& picture, int width, int height);
