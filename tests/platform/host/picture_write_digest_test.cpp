// Writing PNG frames and reading them back, and the RGB digest of a frame.
#include "platform/host/pictures/picture.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string TemporaryPath(const std::string& name) {
  return ScratchPath(name);
}

// Pixel i is i * 0x010203, so pixel 1 is 0x010203 and pixel 2 is 0x020406. The mask keeps the
// fourth byte zero, as from i = 256 on the product reaches into it: 0x01020300 becomes 0x020300.
// Without that a picture read back could not equal the one written.
Picture Numbered(int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  for (int i = 0; i < width * height; ++i) {
    picture.pixels.push_back(static_cast<std::uint32_t>(i) * 0x010203u & 0xffffffu);
  }
  return picture;
}

TEST(PngWrite, RoundTripKeepsEveryPixel) {
  const Picture pictures[] = {Numbered(1, 1), Numbered(3, 5), Numbered(300, 7),
                              MakeTestCard(1280, 720)};
  // One path serves all the pictures, so each write after the first also has to replace an
  // existing file of another size.
  const std::string path = TemporaryPath("zorvan_round_trip.png");
  for (const Picture& written : pictures) {
    SCOPED_TRACE(std::to_string(written.width) + "x" + std::to_string(written.height));
    std::string error;
    ASSERT_TRUE(WritePngFile(path, written, error)) << error;
    Picture read;
    ASSERT_TRUE(ReadPictureFile(path, read, error)) << error;
    EXPECT_EQ(read.width, written.width);
    EXPECT_EQ(read.height, written.height);
    EXPECT_EQ(read.pixels, written.pixels);
  }
  std::remove(path.c_str());
}

// The fourth byte of a pixel carries no colour and must not reach the file.
TEST(PngWrite, IgnoresTheFourthByte) {
  Picture written = Numbered(2, 2);
  Picture marked = written;
  // Numbered() leaves this byte zero, so `written` is exactly what must come back once the mark is
  // dropped.
  for (std::uint32_t& pixel : marked.pixels) pixel |= 0xab000000u;
  const std::string path = TemporaryPath("zorvan_fourth_byte.png");
  std::string error;
  ASSERT_TRUE(WritePngFile(path, marked, error)) << error;
  Picture read;
  ASSERT_TRUE(ReadPictureFile(path, read, error)) << error;
  EXPECT_EQ(read.pixels, written.pixels);
  std::remove(path.c_str());
}

TEST(PngWrite, RefusesWhatCannotBeWritten) {
  Picture mismatched = Numbered(4, 4);
  // The size still says 4 * 4 = 16 pixels but 15 are left, the number that the message must give.
  mismatched.pixels.pop_back();
  Picture empty;
  Picture negative = Numbered(2, 2);
  // The four pixels stay, so it is the sign of the width that must be refused.
  negative.width = -2;
  struct Case {
    const char* name;
    std::string path;
    // Points to the pictures declared around the table, which must outlive it.
    const Picture* picture;
    const char* reason;
  };
  // Valid in itself, so the missing folder is the one thing that can make its write fail.
  const Picture good = Numbered(2, 2);
  const Case cases[] = {
      {"MissingFolder", TemporaryPath("zorvan_no_such_folder/frame.png"), &good, "cannot create"},
      {"PixelCountMismatch", TemporaryPath("zorvan_mismatch.png"), &mismatched, "15 pixels"},
      {"Empty", TemporaryPath("zorvan_empty.png"), &empty, "zero size"},
      {"NegativeWidth", TemporaryPath("zorvan_negative.png"), &negative, "zero size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(WritePngFile(c.path, *c.picture, error));
    // True only if the message starts with the path.
    EXPECT_EQ(error.rfind(c.path, 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // Opening for reading does not create a file, so a null result shows that the refused write
    // left none.
    std::FILE* left = std::fopen(c.path.c_str(), "rb");
    EXPECT_EQ(left, nullptr) << "no file may be left behind";
    if (left != nullptr) std::fclose(left);
  }
}

// Expected values were computed outside this program:
//   printf '\x11\x22\x33\xaa\xbb\xcc' | sha256sum
//   printf '' | sha256sum
//   python3 -c "import hashlib; print(hashlib.sha256(b''.join(bytes([(i*0x010203>>16)&255,
//     (i*0x010203>>8)&255, i*0x010203&255]) for i in range(1500))).hexdigest())"
TEST(RgbDigest, MatchesSha256OfTheRgbBytes) {
  // The digest takes red, green, blue from the value of a pixel, so these two give the bytes 11 22
  // 33 aa bb cc whatever the byte order of the machine.
  const std::uint32_t twoPixels[] = {0x112233, 0xaabbcc};
  EXPECT_EQ(RgbDigest(twoPixels, 2, 1),
            "5df56cf51337af6996f922aa33d1bcc62131028ee72d03125a52ebc0bcb5a00a");
  // With no pixels the pointer may be null, and the result is the SHA-256 of no bytes.
  EXPECT_EQ(RgbDigest(nullptr, 0, 0),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // More pixels than one internal block.
  const Picture numbered = Numbered(50, 30);
  // 1500 pixels are 4500 bytes of colour.
  EXPECT_EQ(RgbDigest(numbered.pixels.data(), 50, 30),
            "48830ecbb738c5605d232ad6b9113cb980fccbf809621e5df87aa15e8cfa6e59");
}

TEST(RgbDigest, IgnoresTheFourthByteAndSeesEveryPixel) {
  const std::uint32_t plain[] = {0x112233, 0xaabbcc};
  const std::uint32_t marked[] = {0xff112233, 0x01aabbcc};
  const std::uint32_t swapped[] = {0xaabbcc, 0x112233};
  EXPECT_EQ(RgbDigest(marked, 2, 1), RgbDigest(plain, 2, 1));
  // The same two colours in the other order must differ, which a digest that merely summed up
  // pixels would miss.
  EXPECT_NE(RgbDigest(swapped, 2, 1), RgbDigest(plain, 2, 1));
  // Leaving out the last pixel must change the result too.
  EXPECT_NE(RgbDigest(plain, 1, 1), RgbDigest(plain, 2, 1));
}

}  // namespace
