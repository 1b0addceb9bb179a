// The picture that the saver starts from under XScreenSaver, as its settings allow: the desktop,
// a picture from the image folder, or the built-in test card. A saver started by the user
// (/s, -window) grabs the screen as before; the daemon, which may be locking the screen, and its
// settings' preview follow the settings, so that a locked screen never shows what was on it
// unless the user allowed it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/options/display_request.h"
#include "platform/host/pictures/picture.h"
#include "platform/host/xscreensaver/xscreensaver_settings.h"
#include "platform/layer/forwarding_backend.h"

enum class ImageSource {
  Desktop,      // the screen, or the screenshot that the daemon keeps
  ImageFolder,  // a picture chosen at random from imageDirectory
  TestCard,
};

// Whether the saver runs for XScreenSaver: on the daemon's window (-root with
// XSCREENSAVER_WINDOW), in its settings' preview (-window-id), or over the screenshot that the
// daemon keeps on the window.
bool UnderXScreenSaver(const DisplayRequest& request, bool xscreensaverWindowSet,
                       bool daemonScreenshot);

// The desktop when grabDesktopImages allows it; else a picture when chooseRandomImages is on
// and there is a folder; else the test card, as for a user's file that could not be read.
ImageSource ChooseImageSource(const ImageSettings& settings);

// A backend in front of another whose screen is a picture (or the test card): a read of the
// screen gives the picture fitted to the area read, so a preview shows the whole picture as the
// full screen does. Everything else passes on.
class PictureScreen : public layer::ForwardingBackend {
 public:
  // An empty `picture`: the test card, drawn at the size read.
  PictureScreen(layer::Backend& inner, Picture picture);

  void ReadScreen(int x, int y, int width, int height, std::uint32_t* out) override;

 private:
  Picture picture_;
  Picture fitted_;  // at the size read last: a preview that restarts at another size reads again
};

// For the X11 host: under XScreenSaver, with its settings read from $HOME/.xscreensaver and the
// defaults (see XScreenSaverDefaultsFiles), the backend to put in front of `front` when the
// desktop may not be shown; null when the saver reads the screen as it is. Says in one line on
// stderr when the image folder gave no picture.
std::unique_ptr<layer::Backend> XScreenSaverImageSource(const DisplayRequest& request,
                                                        bool daemonScreenshot,
                                                        layer::Backend& front);
