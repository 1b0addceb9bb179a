// Animated GIF of the presented frames, for the headless host: one frame every 30 ms, looping,
// as a browser shows it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/pictures/output_file.h"

struct GifFileType;

class AnimationWriter {
 public:
  AnimationWriter() = default;
  ~AnimationWriter();
  AnimationWriter(const AnimationWriter&) = delete;
  AnimationWriter& operator=(const AnimationWriter&) = delete;

  // Starts the file for frames of width x height: a temporary file beside `path`, which takes
  // its place only when Close succeeds (a failed or abandoned animation leaves what stood
  // there). False with a one-line reason in `error`.
  bool Open(const std::string& path, int width, int height, std::string& error);
  // One presented frame: rows top first, each pixel 0x00RRGGBB. A frame equal to the one before
  // lengthens that one's display time instead of being stored again.
  void AddFrame(const std::uint32_t* topDownRgb);
  // Writes what is pending and closes the file. False with a reason when any write failed.
  bool Close(std::string& error);

 private:
  void WritePending();
  void Fail(const std::string& what, int code);
  bool EndGif();
  static int WriteToFile(GifFileType* gif, const unsigned char* bytes, int count);

  OutputFile file_;
  std::string path_;
  int writeErrno_ = 0;  // the system's reason for the first failed write
  GifFileType* gif_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  struct Box {
    int left, top, right, bottom;
  };
  std::vector<std::uint32_t> pending_;  // the frame not yet written
  Box pendingBox_{0, 0, 0, 0};          // where it differs from the frame written before it
  int pendingTicks_ = 0;                // its number of 30 ms ticks
  std::string error_;
};
