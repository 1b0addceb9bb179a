// Reading JPEG pictures with libjpeg-turbo, bounded in the time and the memory that a hostile
// file can make them cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host/pictures/byte_source.h"
#include "platform/host/pictures/picture.h"

// Whether these first bytes start a JPEG (FF D8 FF); `size` may be shorter than three.
bool StartsLikeJpeg(const std::uint8_t* start, std::size_t size);

// A baseline or progressive JPEG, greyscale or colour, whose first `startSize` bytes were read
// already into `start` and whose rest comes from `source`. Refused with a one-line reason in
// `error`: a malformed or truncated file, one that libjpeg warns of (corrupt data), a picture
// larger than the largest or than its file's bytes could hold, one of more scans than any
// encoder writes, and one whose decoding is still going at `deadline`.
bool ReadJpeg(ByteSource& source, const std::uint8_t* start, std::size_t startSize,
              Picture& picture, std::string& error, PictureDeadline deadline);
