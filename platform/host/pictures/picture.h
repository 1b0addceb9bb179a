// Pictures for the hosts: reading PNG, binary PPM and JPEG files, writing PNG frames, the digest of
// a frame, and the built-in test card.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Rows top first, each pixel 0x00RRGGBB.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// The largest screen picture: 2^25 pixels, an 8K screen (7680x4320) with a little room, or a
// row of screens up to 16384 pixels wide. What the saver needs grows with the pixels (some
// 24 bytes each: 0.8 GB at 7680x4320), so the bound is on their number; larger pictures are
// refused before anything is allocated for them.
constexpr int kLargestPictureSide = 16384;
constexpr std::uint64_t kLargestPicturePixels = std::uint64_t{1} << 25;

// Empty when a picture of this size may be read, else why not; `shown` is the size as a file
// gives it, where its numbers may be larger than those read.
std::string CheckPictureSize(std::uint64_t width, std::uint64_t height,
                             const std::string& shown = "");

// When a read gives up: a hostile file may cost seconds of decoding.
using PictureDeadline = std::chrono::steady_clock::time_point;

// A PNG, a binary PPM (P6, maxval 1 to 65535, two bytes a sample above 255) or a JPEG, told
// apart by their first bytes and read no further than their header says the picture needs.
// False with a one-line reason in `error` for a missing, truncated, malformed, corrupt or too
// large file, when there is no memory for its pixels, or when `deadline` passes first.
bool ReadPictureFile(const std::string& path, Picture& picture, std::string& error,
                     PictureDeadline deadline = PictureDeadline::max());
bool ReadPictureMemory(const std::uint8_t* data, std::size_t size, Picture& picture,
                       std::string& error, PictureDeadline deadline = PictureDeadline::max());

bool WritePngFile(const std::string& path, const Picture& picture, std::string& error);
// The same for width x height pixels top row first, 0x00RRGGBB, without a copy of them.
bool WritePngFile(const std::string& path, const std::uint32_t* pixels, int width, int height,
                  std::string& error);

// Lowercase hex SHA-256 of the picture's rows top first, each pixel three bytes red, green, blue.
std::string RgbDigest(const std::uint32_t* pixels, int width, int height);

// Colour bars, gradients, fine lines and readable text: every effect shows on it.
Picture MakeTestCard(int width, int height);
