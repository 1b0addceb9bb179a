// Choosing and making the picture that the saver starts from under XScreenSaver.
#include "platform/host/xscreensaver/image_source.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

#include "platform/host/options/host.h"
#include "platform/host/pictures/picture_fit.h"
#include "platform/host/xscreensaver/image_folder.h"

namespace {

// How long the choice may take before the test card stands in: the screen stays black until
// then, and a folder of hostile files must not keep it so.
constexpr std::chrono::milliseconds kLongestChoice{1000};

}  // namespace

bool UnderXScreenSaver(const DisplayRequest& request, bool xscreensaverWindowSet,
                       bool daemonScreenshot) {
  // Neither -root nor a given window is enough alone: each needs its second sign, else the start
  // counts as the user's own. A daemon screenshot decides by itself.
  return (request.place == SaverPlace::Root && xscreensaverWindowSet) ||
         (request.place == SaverPlace::GivenWindow && request.windowIdOption) || daemonScreenshot;
}

ImageSource ChooseImageSource(const ImageSettings& settings) {
  // This test must come first: when the user's file could not be read, the other fields hold the
  // defaults' values alone, which may allow a grab that the user's file forbids.
  if (!settings.unreadable.empty()) return ImageSource::TestCard;
  if (settings.grabDesktopImages) return ImageSource::Desktop;
  if (settings.chooseRandomImages && !settings.imageDirectory.empty()) {
    return ImageSource::ImageFolder;
  }
  return ImageSource::TestCard;
}

PictureScreen::PictureScreen(layer::Backend& inner, Picture picture)
    : layer::ForwardingBackend(inner), picture_(std::move(picture)) {}

void PictureScreen::ReadScreen(int x, int y, int width, int height, std::uint32_t* out) {
  if (width <= 0 || height <= 0) return;
  // Zeroed first, so that every return below and any part of the area left of or above the origin
  // leaves black, not whatever the buffer held.
  std::fill(out, out + static_cast<std::size_t>(width) * height, 0u);
  // The screen is the picture fitted to the area from the origin to the far corner read.
  const int screenWidth = x + width, screenHeight = y + height;
  if (screenWidth <= 0 || screenHeight <= 0) return;
  // The fitted picture is kept between reads and made again only when the far corner moves. A fit
  // that failed leaves another size here, so the next read tries again.
  if (fitted_.width != screenWidth || fitted_.height != screenHeight) {
    fitted_ = picture_.pixels.empty() ? MakeTestCard(screenWidth, screenHeight)
                                      : FitPicture(picture_, screenWidth, screenHeight);
  }
  if (fitted_.width != screenWidth || fitted_.height != screenHeight) return;  // no memory
  for (int row = std::max(y, 0); row < screenHeight; ++row) {
    const int left = std::max(x, 0);
    // Only the part from the origin on is copied. With x = -10 and width = 100, screenWidth is 90
    // and left is 0: 90 pixels go to the output row from index 10, filling it to its end. With x =
    // 10 and width = 100, the copy starts at column 10 of 110.
    std::copy(fitted_.pixels.begin() + static_cast<std::ptrdiff_t>(row) * screenWidth + left,
              fitted_.pixels.begin() + static_cast<std::ptrdiff_t>(row + 1) * screenWidth,
              out + static_cast<std::size_t>(row - y) * width + (left - x));
  }
}

std::unique_ptr<layer::Backend> XScreenSaverImageSource(const DisplayRequest& request,
                                                        bool daemonScreenshot,
                                                        layer::Backend& front) {
  const char* window = std::getenv("XSCREENSAVER_WINDOW");
  // A variable that is set but empty counts as not set.
  if (!UnderXScreenSaver(request, window != nullptr && *window != '\0', daemonScreenshot)) {
    return nullptr;
  }
  const ImageSettings settings = ReadImageSettings();
  switch (ChooseImageSource(settings)) {
    case ImageSource::Desktop:
      return nullptr;
    case ImageSource::ImageFolder: {
      std::mt19937 random(std::random_device{}());
      Picture picture;
      std::string failure;
      // The deadline is taken on the steady clock, so a change of the system's time neither
      // shortens nor lengthens the choice.
      if (PickFolderPicture(settings.imageDirectory, random, picture, failure,
                            std::chrono::steady_clock::now() + kLongestChoice)) {
        return std::make_unique<PictureScreen>(front, std::move(picture));
      }
      Warn(failure + ": the test card instead");
      break;
    }
    case ImageSource::TestCard:
      // The test card may simply be what the settings ask for; only an unreadable file is worth a
      // warning.
      if (!settings.unreadable.empty()) {
        Warn(ShownValue(settings.unreadable) + ": the test card instead");
      }
      break;
  }
  return std::make_unique<PictureScreen>(front, Picture{});
}
