// A display host's request: where the saver runs, from XScreenSaver's options or the screen-saver
// request (/p ID), read without a display.
#include "platform/host/options/display_request.h"

DisplayRequest DisplayRequestOf(const HostOptions& options) {
  DisplayRequest request;
  request.place = options.place;
  if (options.place == SaverPlace::GivenWindow) {
    request.window = options.windowId;
    request.windowIdOption = true;
  }
  if (options.place != SaverPlace::Request) return request;
  const SaverCommandLine& line = options.request;
  if (line.request == SaverRequest::Preview && line.hasHandle && line.handle != 0 &&
      line.handle <= 0xFFFFFFFFu) {
    request.place = SaverPlace::GivenWindow;
    request.window = static_cast<unsigned long>(line.handle);
  }
  return request;
}
