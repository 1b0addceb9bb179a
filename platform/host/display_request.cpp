// A display host's request: where the saver runs, from XScreenSaver's options or the screen-saver
// request (/p ID), read without a display.
#include "platform/host/display_request.h"

DisplayRequest DisplayRequestOf(const HostOptions& options) {
  DisplayRequest request;
  switch (options.place) {
    case SaverPlace::GivenWindow:
      request.kind = DisplayRequest::Kind::Preview;
      request.window = options.windowId;
      request.windowIdOption = true;
      return request;
    case SaverPlace::Root:
      request.kind = DisplayRequest::Kind::Root;
      return request;
    case SaverPlace::OwnWindow:
      request.kind = DisplayRequest::Kind::OwnWindow;
      return request;
    case SaverPlace::Request:
      break;
  }
  const SaverCommandLine& line = options.request;
  if (line.request == SaverRequest::Preview && line.hasHandle && line.handle != 0 &&
      line.handle <= 0xFFFFFFFFu) {
    request.kind = DisplayRequest::Kind::Preview;
    request.window = static_cast<unsigned long>(line.handle);
  }
  return request;
}
