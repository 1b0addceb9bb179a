// A picture fitted whole into another size, scaled with pixman.
#include "platform/host/pictures/picture_fit.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// Scales a picture to the largest size that fits the requested one with its proportions kept,
// centred on black. Pixman works directly in the two pixel vectors, so both must outlive the image
// handles, which release themselves on every return. The source gets its transform, edge rule and
// filter before the one composite call that draws it.
struct PixmanImage {
  pixman_image_t* image = nullptr;
  ~PixmanImage() {
    if (image != nullptr) pixman_image_unref(image);
  }
};

}  // namespace

Picture FitPicture(const Picture& picture, int width, int height) {
  Picture fitted;
  if (width <= 0 || height <= 0) return fitted;
  try {
    fitted.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    // Width and height are still 0 here, so the caller gets an empty picture.
    return fitted;
  }
  fitted.width = width;
  fitted.height = height;
  // An empty source gives an all-black picture and never reaches the divisions below.
  if (picture.width <= 0 || picture.height <= 0) return fitted;

  // The tighter side decides: 1920x1080 into 1024x768 takes min(0.533, 0.711), shown as 1024x576.
  const double scale = std::min(static_cast<double>(width) / picture.width,
                                static_cast<double>(height) / picture.height);
  // A very thin picture could round to 0: 1000x1 into 100x100 gives height 0.1, raised to 1.
  const int shownWidth = std::clamp(static_cast<int>(std::lround(picture.width * scale)), 1, width);
  const int shownHeight =
      std::clamp(static_cast<int>(std::lround(picture.height * scale)), 1, height);
  PixmanImage source, target;
  source.image = pixman_image_create_bits(PIXMAN_x8r8g8b8, picture.width, picture.height,
                                          const_cast<std::uint32_t*>(picture.pixels.data()),
                                          picture.width * 4);
  target.image =
      pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, fitted.pixels.data(), width * 4);
  if (source.image == nullptr || target.image == nullptr) return Picture{};
  // From the shown area's pixels back to the picture's.
  pixman_transform_t transform;
  // Dividing by the rounded sizes makes the shown area span the whole picture, here 1920 / 1024 =
  // 1.875.
  pixman_transform_init_scale(
      &transform, pixman_double_to_fixed(static_cast<double>(picture.width) / shownWidth),
      pixman_double_to_fixed(static_cast<double>(picture.height) / shownHeight));
  pixman_image_set_transform(source.image, &transform);
  // The edges' samples repeat the edge rather than fade into black.
  pixman_image_set_repeat(source.image, PIXMAN_REPEAT_PAD);
  if (scale < 1.0) {
    // Shrunk, every pixel of the picture counts (a box over each pixel shown), not four alone.
    int count = 0;
    pixman_fixed_t* parameters = pixman_filter_create_separable_convolution(
        &count, pixman_double_to_fixed(1.0 / scale), pixman_double_to_fixed(1.0 / scale),
        PIXMAN_KERNEL_LINEAR, PIXMAN_KERNEL_LINEAR, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
    if (parameters != nullptr) {
      pixman_image_set_filter(source.image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, parameters, count);
      // Pixman keeps its own copy of the parameters.
      std::free(parameters);
    } else {
      pixman_image_set_filter(source.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
  } else {
    pixman_image_set_filter(source.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  }
  // The leftover is split evenly: (768 - 576) / 2 leaves 96 black rows above.
  pixman_image_composite32(PIXMAN_OP_SRC, source.image, nullptr, target.image, 0, 0, 0, 0,
                           (width - shownWidth) / 2, (height - shownHeight) / 2, shownWidth,
                           shownHeight);
  // Pixman gives the top byte no meaning, but Picture requires it to be zero.
  for (std::uint32_t& pixel : fitted.pixels) pixel &= 0x00FFFFFF;
  return fitted;
}
