// The animated GIF writer: frames read back from the file as a viewer composes them, their
// display times, the loop, and the host's --animation.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/pictures/animation.h"
#include "platform/host/pictures/picture.h"
#include "tests/support/host_run.h"
#include "tests/support/scratch_folder.h"

namespace {

// One frame as a viewer shows it, and for how long.
struct ShownFrame {
  std::vector<std::uint32_t> pixels;  // rows top first, 0x00RRGGBB
  int centiseconds = 0;
};

// What Read recovers from a file. Each entry in frames is a full canvas, not just the rectangle
// stored for that frame.
struct ReadAnimation {
  int width = 0;
  int height = 0;
  bool loops = false;
  std::vector<ShownFrame> frames;
};

// Decodes a GIF and composes its frames, each drawn over the one before.
bool Read(const std::string& path, ReadAnimation& animation) {
  int code = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
  if (gif == nullptr) return false;
  // DGifSlurp loads the images and their extension blocks into memory. The file still has to be
  // closed when it fails.
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &code);
    return false;
  }
  animation.width = gif->SWidth;
  animation.height = gif->SHeight;
  // The loop is an application extension before the first frame, with its loop count 0.
  if (gif->ImageCount > 0) {
    const SavedImage& first = gif->SavedImages[0];
    // The loop mark takes two neighbouring blocks, the name and then its data, so the scan stops
    // one short of the end. With no blocks at all, 0 + 1 < 0 is false and nothing is read.
    for (int e = 0; e + 1 < first.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = first.ExtensionBlocks[e];
      const ExtensionBlock& data = first.ExtensionBlocks[e + 1];
      // The data bytes are a sub-block number of 1 and a 16-bit count, low byte first. A count of
      // 0 means that the animation repeats without end.
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::string(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0" &&
          data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0) {
        animation.loops = true;
      }
    }
  }
  // Kept from frame to frame, so pixels outside a frame's rectangle go on showing what was there
  // before. Transparency and disposal are not looked at: each stored pixel overwrites the canvas.
  std::vector<std::uint32_t> canvas(static_cast<std::size_t>(gif->SWidth) * gif->SHeight, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const GifImageDesc& desc = image.ImageDesc;
    // A frame's own colour table takes precedence over the file's global one.
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const GifColorType& c = map->Colors[image.RasterBits[y * desc.Width + x]];
        // The raster is indexed by the frame's own width, the canvas by the screen's. On a canvas
        // 4 wide, pixel (1, 1) of a frame at Left 2, Top 1 lands at (1 + 1) * 4 + 2 + 1 = 11.
        canvas[static_cast<std::size_t>(desc.Top + y) * gif->SWidth + desc.Left + x] =
            static_cast<std::uint32_t>(c.Red) << 16 | static_cast<std::uint32_t>(c.Green) << 8 |
            c.Blue;
      }
    }
    // Zeroed first, so a frame without a control block reads back with a display time of 0.
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    // The canvas is copied into the list, so drawing later frames does not alter this one.
    animation.frames.push_back({canvas, control.DelayTime});
  }
  DGifCloseFile(gif, &code);
  return true;
}

std::string TempPath(const std::string& name) {
  return ScratchPath(name);
}

std::vector<std::uint32_t> Filled(int count, std::uint32_t colour) {
  return std::vector<std::uint32_t>(static_cast<std::size_t>(count), colour);
}

TEST(AnimationWriter, FramesReadBackExactlyWithTheirTimes) {
  const std::string path = TempPath("frames.gif");
  std::vector<std::uint32_t> first = Filled(12, 0x102030);
  std::vector<std::uint32_t> second = first;
  // Indexes 5 and 6 are columns 1 and 2 of the middle row, so the change touches no edge of the 4
  // x 3 picture.
  second[5] = 0xFF0000;  // one pixel changed
  second[6] = 0x00FF00;
  std::vector<std::uint32_t> third = Filled(12, 0xF0F0F0);
  third[0] = 0xAB000000u | 0x123456;  // the fourth byte is no colour
  AnimationWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(path, 4, 3, error)) << error;
  writer.AddFrame(first.data());
  writer.AddFrame(second.data());
  writer.AddFrame(second.data());  // the same again: shown twice as long
  writer.AddFrame(third.data());
  ASSERT_TRUE(writer.Close(error)) << error;

  ReadAnimation animation;
  ASSERT_TRUE(Read(path, animation));
  EXPECT_EQ(animation.width, 4);
  EXPECT_EQ(animation.height, 3);
  EXPECT_TRUE(animation.loops);
  ASSERT_EQ(animation.frames.size(), 3u);
  // Read builds pixels from three colour bytes, so the expected value must lose the top byte that
  // was set on the way in.
  third[0] = 0x123456;
  const std::vector<std::uint32_t>* expected[] = {&first, &second, &third};
  // Each added frame lasts 3 centiseconds. The second was added twice and is stored once with 6,
  // so four calls to AddFrame give three frames.
  const int centiseconds[] = {3, 6, 3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(animation.frames[i].pixels, *expected[i]) << "frame " << i;
    EXPECT_EQ(animation.frames[i].centiseconds, centiseconds[i]) << "frame " << i;
  }
  std::remove(path.c_str());
}

// A still longer than one frame's delay field goes on in a frame that changes nothing; a frame
// that comes back after another is stored as it differs from that other.
TEST(AnimationWriter, LongStillsAndReturnsReadBackExactly) {
  const std::string path = TempPath("still.gif");
  const std::vector<std::uint32_t> still = Filled(12, 0x405060);
  std::vector<std::uint32_t> other = still;
  other[7] = 0x0000FF;
  AnimationWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(path, 4, 3, error)) << error;
  constexpr int kLongestTicks = 65535 / 3;  // a delay counts centiseconds in 16 bits
  for (int tick = 0; tick <= kLongestTicks; ++tick) writer.AddFrame(still.data());
  writer.AddFrame(other.data());
  writer.AddFrame(still.data());
  ASSERT_TRUE(writer.Close(error)) << error;

  ReadAnimation animation;
  ASSERT_TRUE(Read(path, animation));
  ASSERT_EQ(animation.frames.size(), 4u);
  const std::vector<std::uint32_t>* expected[] = {&still, &still, &other, &still};
  const int centiseconds[] = {kLongestTicks * 3, 3, 3, 3};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(animation.frames[i].pixels, *expected[i]) << "frame " << i;
    EXPECT_EQ(animation.frames[i].centiseconds, centiseconds[i]) << "frame " << i;
  }
  std::remove(path.c_str());
}

// Red follows x and green follows y, so all 4096 pixels differ, while a GIF colour table holds at
// most 256 entries. The writer has to approximate, and the test bounds the average error instead
// of asking for equality.
TEST(AnimationWriter, ManyColoursAreReducedCloseToTheFrame) {
  const std::string path = TempPath("gradient.gif");
  std::vector<std::uint32_t> gradient(64 * 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Each channel peaks at 252 (63 * 4, or 126 * 2), so none spills into its neighbour.
      gradient[y * 64 + x] = static_cast<std::uint32_t>(x * 4) << 16 |
                             static_cast<std::uint32_t>(y * 4) << 8 | ((x + y) * 2);
    }
  }
  AnimationWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(path, 64, 64, error)) << error;
  writer.AddFrame(gradient.data());
  ASSERT_TRUE(writer.Close(error)) << error;
  ReadAnimation animation;
  ASSERT_TRUE(Read(path, animation));
  ASSERT_EQ(animation.frames.size(), 1u);
  long totalError = 0;
  for (std::size_t i = 0; i < gradient.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      totalError += std::abs(static_cast<int>((gradient[i] >> shift) & 0xFF) -
                             static_cast<int>((animation.frames[0].pixels[i] >> shift) & 0xFF));
    }
  }
  // The mean error per channel, over 4096 * 3 = 12288 values. Integer division rounds down, so a
  // result below 8 means a total below 98304.
  EXPECT_LT(totalError / static_cast<long>(gradient.size() * 3), 8);
  std::remove(path.c_str());
}

TEST(AnimationWriter, UnwritablePlacesAreReported) {
  AnimationWriter writer;
  std::string error;
  EXPECT_FALSE(writer.Open("/nonexistent-directory/a.gif", 4, 3, error));
  EXPECT_EQ(error,
            "cannot create the animation /nonexistent-directory/a.gif (No such file or directory)");
  // A width of 0 is refused at Open, and Close after a refused Open must fail too instead of
  // reporting a finished file.
  AnimationWriter empty;
  EXPECT_FALSE(empty.Open(TempPath("empty.gif"), 0, 3, error));
  EXPECT_FALSE(empty.Close(error));
}

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string Contents(const std::string& path) {
  std::string text;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
  }
  return text;
}

// Until Close succeeds the animation is a temporary file beside its path: a writer dropped
// midway leaves the file that stood there as it was, and nothing else.
TEST(AnimationWriter, ReplacesTheFileOnlyWhenComplete) {
  const std::string path = TempPath("replaced.gif");
  const std::vector<std::uint32_t> red(12, 0xff0000), blue(12, 0x0000ff);
  std::string error;
  {
    AnimationWriter writer;
    ASSERT_TRUE(writer.Open(path, 4, 3, error)) << error;
    writer.AddFrame(red.data());
    ASSERT_TRUE(writer.Close(error)) << error;
  }
  const std::string good = Contents(path);
  // Without this check a missing file would compare equal to a missing file further down, and the
  // test would prove nothing.
  ASSERT_FALSE(good.empty());
  {
    // Goes out of scope without Close, so its destructor has already run when the file is compared
    // below.
    AnimationWriter dropped;
    ASSERT_TRUE(dropped.Open(path, 4, 3, error)) << error;
    dropped.AddFrame(blue.data());
    dropped.AddFrame(red.data());
  }
  EXPECT_EQ(Contents(path), good);
  {
    AnimationWriter writer;
    ASSERT_TRUE(writer.Open(path, 4, 3, error)) << error;
    writer.AddFrame(blue.data());
    EXPECT_EQ(Contents(path), good);  // not yet replaced
    ASSERT_TRUE(writer.Close(error)) << error;
  }
  ReadAnimation animation;
  ASSERT_TRUE(Read(path, animation));
  // One blue frame and nothing more: the red frame of the first file and the frames of the dropped
  // writer must not appear.
  ASSERT_EQ(animation.frames.size(), 1u);
  EXPECT_EQ(animation.frames[0].pixels, blue);
  std::remove(path.c_str());
}

// The host's digest of each frame of a run on an 8 x 4 white screen, and the same run's
// animation: the composed frames, each repeated for its display time, have the same digests.
TEST(HostAnimation, AnimationHoldsEveryPresentedFrame) {
  const std::string screen = TempPath("white8x4.ppm");
  FILE* file = std::fopen(screen.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // A binary PPM: a text header, then 8 * 4 = 32 pixels of three bytes each, all 255 for white.
  std::fprintf(file, "P6\n8 4\n255\n");
  for (int i = 0; i < 32 * 3; ++i) std::fputc(255, file);
  std::fclose(file);
  const std::string path = TempPath("run.gif");
  // The runs share one output path, so each later run also has to replace the animation of the one
  // before.
  for (const char* time : {"1766000005", "1766000008", "1766000002"}) {
    const DigestRun run =
        RunHeadless(ZORVAN_HOST_PROGRAM, "--screen " + screen + " --time " + time +
                                             " --ticks 40 --animation " + path + " /s");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_TRUE(run.badLine.empty()) << run.badLine;
    const std::vector<std::string>& digests = run.digests;
    ASSERT_EQ(digests.size(), 40u);
    ReadAnimation animation;
    ASSERT_TRUE(Read(path, animation)) << time;
    std::vector<std::string> shown;
    for (const ShownFrame& frame : animation.frames) {
      // The writer merges equal neighbours by adding up their times, so the time divided by 3
      // gives back the number of presented frames: 9 centiseconds stand for three equal digests in
      // a row.
      ASSERT_EQ(frame.centiseconds % 3, 0);
      for (int k = 0; k < frame.centiseconds / 3; ++k) {
        shown.push_back(RgbDigest(frame.pixels.data(), 8, 4));
      }
    }
    // Compares order as well as content, so a lost, repeated or misplaced frame shows up.
    EXPECT_EQ(shown, digests) << "time " << time;
  }
  std::remove(path.c_str());
  std::remove(screen.c_str());
}

}  // namespace
