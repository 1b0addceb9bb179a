// The layer's GDI when memory is short: a call whose allocation fails fails (null or FALSE)
// instead of throwing, leaves nothing half made behind and works again once memory is back;
// sizes beyond the largest bitmap are refused before anything is allocated; a bitmap takes
// memory only where it is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/layer/allocation_policy.h"
#include "platform/layer/gdi_user_bridge.h"
#include "tests/support/dib_info.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/replacement_allocator.h"

namespace {

// GDI objects and contexts in the handle table.
int LiveObjects() {
  int count = 0;
  for (layer::ObjectType type :
       {layer::ObjectType::Dc, layer::ObjectType::Bitmap, layer::ObjectType::Brush,
        layer::ObjectType::Pen, layer::ObjectType::Font}) {
    layer::ForEachObject(
        type, [](void*, layer::Object*, void* context) { ++*static_cast<int*>(context); }, &count);
  }
  return count;
}

// The process's resident memory in kB, from /proc/self/status; -1 when it cannot be read.
long ResidentKilobytes() {
  long kilobytes = -1;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::sscanf(line, "VmRSS: %ld kB", &kilobytes) == 1) break;
    }
    std::fclose(status);
  }
  return kilobytes;
}

class ShortOfMemory : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The stock objects, made once and kept, are made before memory runs short.
    for (int which : {WHITE_BRUSH, BLACK_PEN, SYSTEM_FONT})
      ASSERT_NE(GetStockObject(which), nullptr);
    memoryDc = CreateCompatibleDC(nullptr);
    ASSERT_NE(memoryDc, nullptr);
    ASSERT_TRUE(DeleteDC(memoryDc));
    memoryDc = CreateCompatibleDC(nullptr);
    screenDc = GetDC(nullptr);
    target = CreateCompatibleBitmap(memoryDc, 8, 6);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(SelectObject(memoryDc, target), nullptr);
  }
  void TearDown() override {
    replacement_allocator::Disarm();
    HeadlessTest::TearDown();
  }

  HDC memoryDc = nullptr, screenDc = nullptr;
  HBITMAP target = nullptr;
};

// Each call makes something and, when it succeeds, gives it back; true when it succeeded.
struct Call {
  const char* name;
  std::function<bool()> run;
};

TEST_F(ShortOfMemory, EveryFailedAllocationIsAFailedCallAndNothingIsLeftHalfMade) {
  const std::string longFace(31, 'f');  // too long for a string's own small buffer
  const BITMAPINFO dib = DibInfo(5, -4);
  const Call calls[] = {
      {"CreateCompatibleDC", [] { return DeleteDC(CreateCompatibleDC(nullptr)) != FALSE; }},
      {"GetDC of the screen", [] { return ReleaseDC(nullptr, GetDC(nullptr)) != 0; }},
      {"CreateDIBSection",
       [&] {
         void* bits = nullptr;
         HBITMAP made = CreateDIBSection(nullptr, &dib, DIB_RGB_COLORS, &bits, nullptr, 0);
         return made != nullptr && bits != nullptr && DeleteObject(made) != FALSE;
       }},
      {"CreateCompatibleBitmap",
       [&] { return DeleteObject(CreateCompatibleBitmap(memoryDc, 7, 3)) != FALSE; }},
      {"CreateSolidBrush", [] { return DeleteObject(CreateSolidBrush(RGB(1, 2, 3))) != FALSE; }},
      {"CreatePen", [] { return DeleteObject(CreatePen(PS_SOLID, 1, 0)) != FALSE; }},
      {"CreateFontA",
       [&] {
         return DeleteObject(CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                                         longFace.c_str())) != FALSE;
       }},
      {"BitBlt from the screen into part of the rows",
       [&] { return BitBlt(memoryDc, 1, 0, 6, 6, screenDc, 1, 1, SRCCOPY) != FALSE; }},
      {"BitBlt within a bitmap",
       [&] { return BitBlt(memoryDc, 1, 1, 6, 4, memoryDc, 0, 0, SRCCOPY) != FALSE; }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    const int before = LiveObjects();
    for (std::size_t failing = 1;; ++failing) {
      const auto [succeeded, threw, hit] = replacement_allocator::RunWithFailure(failing, call.run);
      ASSERT_FALSE(threw) << "allocation " << failing << " failed and the call threw";
      EXPECT_EQ(LiveObjects(), before) << "allocation " << failing << " failed";
      if (!hit) {
        EXPECT_TRUE(succeeded) << "with memory enough";
        EXPECT_GT(failing, 1u) << "the call allocated nothing: the test would show nothing";
        break;
      }
      EXPECT_FALSE(succeeded) << "allocation " << failing << " failed, yet the call succeeded";
    }
  }
}

// The snapshot of the whole screen is read straight into the bitmap's rows: no second frame.
TEST_F(ShortOfMemory, BitBltOfWholeRowsFromTheScreenAllocatesNothing) {
  for (const int height : {6, -6}) {
    SCOPED_TRACE(height > 0 ? "bottom-up" : "top-down");
    const BITMAPINFO dib = DibInfo(8, height);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &dib, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(memoryDc, bitmap);
    const auto [succeeded, threw, hit] = replacement_allocator::RunWithFailure(
        1, [&] { return BitBlt(memoryDc, 0, 1, 8, 4, screenDc, 2, 3, SRCCOPY) != FALSE; });
    EXPECT_TRUE(succeeded);
    EXPECT_FALSE(threw);
    EXPECT_FALSE(hit) << "the read allocated";
    SelectObject(memoryDc, old);
    DeleteObject(bitmap);
  }
}

TEST_F(ShortOfMemory, StockObjectsThatCouldNotBeMadeAreMadeLater) {
  layer::testing::Reset();
  replacement_allocator::Arm(1);
  const HGDIOBJ refused = GetStockObject(BLACK_BRUSH);
  replacement_allocator::Disarm();
  EXPECT_EQ(refused, nullptr);
  replacement_allocator::Arm(1);  // the context's first stock object, its white brush
  const HDC noContext = CreateCompatibleDC(nullptr);
  replacement_allocator::Disarm();
  EXPECT_EQ(noContext, nullptr);
  const HGDIOBJ brush = GetStockObject(BLACK_BRUSH);
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(GetObjectType(brush), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetStockObject(BLACK_BRUSH), brush) << "made once";
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_NE(GetCurrentObject(dc, OBJ_BITMAP), nullptr);
  EXPECT_TRUE(DeleteDC(dc));
}

// Sizes whose pixels would pass 2 GiB, whose product overflows 32 bits or is absurd, are
// refused before any allocation; a size within the largest that memory cannot hold is a failed
// allocation, and so a failed call.
TEST_F(ShortOfMemory, BitmapSizesAreCheckedBeforeAllocating) {
  constexpr std::size_t kLimit = std::size_t{64} << 20;  // the machine has 64 MiB to give
  const struct {
    LONG width, height;
    bool triesToAllocate;
  } cases[] = {
      {INT_MAX, INT_MAX, false}, {65536, 65536, false},  // 2^32 pixels: the product is 0 in 32 bits
      {46341, 46341, false},  // four bytes each pass 2^33 and wrap a 32-bit size
      {INT_MAX, 1, false},       {1, INT_MAX, false},
      {32768, 16385, false},  // one row past 2 GiB
      {32768, 16384, true},   // 2 GiB exactly: allowed, but more than memory holds
      {8192, 8192, true},     // 256 MiB
      {1000, 1000, true},     // 4 MB: made
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::size_t bytes = static_cast<std::size_t>(c.width) * c.height * 4;
    const bool fits = bytes <= kLimit;
    for (int height : {c.height, -c.height}) {
      const BITMAPINFO info = DibInfo(c.width, height);
      void* bits = reinterpret_cast<void*>(1);
      replacement_allocator::Arm(0, kLimit);
      HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      const std::size_t largest = replacement_allocator::LargestRequest();
      replacement_allocator::Disarm();
      EXPECT_EQ(dib != nullptr, c.triesToAllocate && fits);
      EXPECT_EQ(bits != nullptr, dib != nullptr);
      EXPECT_EQ(largest >= bytes, c.triesToAllocate) << "largest request " << largest;
      if (dib != nullptr) {
        EXPECT_TRUE(DeleteObject(dib));
      }
    }
    replacement_allocator::Arm(0, kLimit);
    HBITMAP compatible = CreateCompatibleBitmap(memoryDc, c.width, c.height);
    const std::size_t largest = replacement_allocator::LargestRequest();
    replacement_allocator::Disarm();
    EXPECT_EQ(compatible != nullptr, c.triesToAllocate && fits);
    EXPECT_EQ(largest >= bytes, c.triesToAllocate) << "largest request " << largest;
    if (compatible != nullptr) {
      EXPECT_TRUE(DeleteObject(compatible));
    }
  }
}

// A frame made before it is drawn (the saver makes its work and display buffers beside the
// screen's picture) takes memory only as it is drawn, and is black however its memory was used
// before: 16 MiB DIB sections made one after another, each filled with colour and given back
// (from the third on, the C library hands out the memory that the one before gave back).
TEST_F(ShortOfMemory, ADibSectionTakesMemoryOnlyWhereItIsDrawn) {
  constexpr LONG kWidth = 2048, kHeight = 2048;
  constexpr std::size_t kCount = std::size_t{kWidth} * kHeight;
  constexpr long kFrameKilobytes = static_cast<long>(kCount * 4 / 1024);
  const BITMAPINFO dib = DibInfo(kWidth, kHeight);
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE("DIB section " + std::to_string(round));
    const long resident = ResidentKilobytes();
    ASSERT_GT(resident, 0);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &dib, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    const long made = ResidentKilobytes();
    EXPECT_LT(made - resident, kFrameKilobytes / 8) << "made, not drawn";
    EXPECT_TRUE(std::all_of(pixels, pixels + kCount, [](std::uint32_t p) { return p == 0; }))
        << "black";
    std::memset(pixels, 0x5A, kCount * 4);
    EXPECT_GT(ResidentKilobytes() - made, kFrameKilobytes * 7 / 8) << "drawn whole";
    EXPECT_TRUE(DeleteObject(bitmap));
  }
}

}  // namespace
