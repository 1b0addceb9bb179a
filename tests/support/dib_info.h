// The description of a 32-bit DIB, as the saver's captures and frames use them.
#pragma once

#include "platform/layer/layer.h"

// 32 bits a pixel, BI_RGB; rows bottom first, or top first where `height` is negative.
inline BITMAPINFO DibInfo(LONG width, LONG height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}
