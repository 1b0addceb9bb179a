// Pictures for the hosts: reading PNG and binary PPM files, writing PNG frames, the digest of a
// frame, and the built-in test card.
#pragma once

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

// Larger pictures are refused as absurd.
constexpr int kLargestPictureSide = 16384;

// A PNG or a binary PPM (P6, maxval 1 to 255), told apart by their first bytes. False with a
// one-line reason in `error` for a missing, truncated, malformed or absurdly large file.
bool ReadPictureFile(const std::string& path, Picture& picture, std::string& error);
bool ReadPictureMemory(const std::uint8_t* data, std::size_t size, Picture& picture,
                       std::string& error);

bool WritePngFile(const std::string& path, const Picture& picture, std::string& error);

// Lowercase hex SHA-256 of the picture's rows top first, each pixel three bytes red, green, blue.
std::string RgbDigest(const std::uint32_t* pixels, int width, int height);

// Colour bars, gradients, fine lines and readable text: every effect shows on it.
Picture MakeTestCard(int width, int height);
