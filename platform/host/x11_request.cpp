// The X11 host's request: where the saver runs, from XScreenSaver's options or the screen-saver
// request (/p ID), read without a display.
#include "platform/host/x11_request.h"

X11Request X11RequestOf(const HostOptions& options) {
  X11Request request;
  switch (options.place) {
    case SaverPlace::GivenWindow:
      request.kind = X11Request::Kind::Preview;
      request.window = options.windowId;
      request.windowIdOption = true;
      return request;
    case SaverPlace::Root:
      request.kind = X11Request::Kind::Root;
      return request;
    case SaverPlace::OwnWindow:
      request.kind = X11Request::Kind::OwnWindow;
      return request;
    case SaverPlace::Request:
      break;
  }
  const SaverCommandLine& line = options.request;
  if (line.request == SaverRequest::Preview && line.hasHandle && line.handle != 0 &&
      line.handle <= 0xFFFFFFFFu) {
    request.kind = X11Request::Kind::Preview;
    request.window = static_cast<unsigned long>(line.handle);
  }
  return request;
}
