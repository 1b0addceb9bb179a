// GdiObject and the selection registry over our layer's GDI: which object each context holds,
// which objects are deleted, and what the registry records.
#include "gdi/gdi_object.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "tests/gdi/literal_zero_calls.h"
#include "tests/support/dib_info.h"
#include "tests/support/headless_fixture.h"

namespace {

// The result becomes part of a generated test name, which GoogleTest limits to letters, digits and
// underscores and requires to be unique. The final "?" is reached only by a value outside the four
// cases and would not be accepted there.
const char* KindName(GdiObjectKind kind) {
  switch (kind) {
    case GdiObjectKind::Brush:
      return "Brush";
    case GdiObjectKind::Pen:
      return "Pen";
    case GdiObjectKind::Bitmap:
      return "Bitmap";
    case GdiObjectKind::Font:
      return "Font";
  }
  return "?";
}

// One value serves two calls: GetCurrentObject takes it to choose which slot of a context to read,
// and GetObjectType returns it for a live handle. The fallback 0 matches no object type.
UINT ObjectTypeOf(GdiObjectKind kind) {
  switch (kind) {
    case GdiObjectKind::Brush:
      return OBJ_BRUSH;
    case GdiObjectKind::Pen:
      return OBJ_PEN;
    case GdiObjectKind::Bitmap:
      return OBJ_BITMAP;
    case GdiObjectKind::Font:
      return OBJ_FONT;
  }
  return 0;
}

// GetObjectType answers 0 for a handle that names no object, so a deleted handle can be tested
// without touching it otherwise. Null counts as not alive too. Call it soon after the deletion,
// since a handle value given out again would look alive.
bool Alive(HGDIOBJ object) {
  return GetObjectType(object) != 0;
}

// Null means that no selection is recorded for the pair. The tests look the record up again after
// a wrapper leaves instead of keeping the pointer, since the record may have been erased.
SelectionRecord* RecordOf(HDC dc, GdiObjectKind kind) {
  return TheSelectionRegistry().Find(SelectionKey{dc, kind});
}

// Two memory contexts, each with its original objects remembered; every test must leave the
// registry empty.
class GdiObjectTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    dc = CreateCompatibleDC(nullptr);
    otherDc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    ASSERT_NE(otherDc, nullptr);
  }
  // This runs after the test body has returned, so wrappers local to the test are already
  // destroyed and their destructors are covered by the size check. The check comes before the
  // contexts are deleted.
  void TearDown() override {
    EXPECT_EQ(TheSelectionRegistry().Size(), 0u) << "a record outlived its holder";
    DeleteDC(dc);
    DeleteDC(otherDc);
    HeadlessTest::TearDown();
  }

  // What a fresh context holds of the kind.
  HGDIOBJ Original(GdiObjectKind kind) {
    // The handle outlives the context it was read from and is used just for comparison. Comparing
    // it with what `dc` holds works because new contexts start with the same default objects.
    HDC fresh = CreateCompatibleDC(nullptr);
    HGDIOBJ object = GetCurrentObject(fresh, ObjectTypeOf(kind));
    DeleteDC(fresh);
    return object;
  }
  // Reads the slot without changing it, so a test can check a context between two steps without
  // disturbing the selection that the registry has recorded.
  HGDIOBJ Current(HDC context, GdiObjectKind kind) {
    return GetCurrentObject(context, ObjectTypeOf(kind));
  }

  // A wrapper bound to `context` holding a new object of `kind`, made by its creation operation.
  void Make(GdiObject& wrapper, HDC context, GdiObjectKind kind) {
    switch (kind) {
      case GdiObjectKind::Brush:
        wrapper.MakeBrush(context, RGB(200, 10, 10));
        break;
      case GdiObjectKind::Pen:
        wrapper.MakePen(context, PS_SOLID, 2, RGB(0, 0, 255));
        break;
      case GdiObjectKind::Bitmap:
        // `context` is what the wrapper is bound to, while the fixture's `dc` is merely the model
        // for the bitmap's format.
        wrapper.MakeBitmap(context, dc, 8, 4);
        break;
      case GdiObjectKind::Font:
        wrapper.MakeFont(context, 12, "Arial", 0, FF_SWISS, true, FW_NORMAL, 0, 0, 0);
        break;
    }
    // A fatal failure in a helper returns from the helper alone. The calling test carries on with
    // an empty wrapper, and its own checks then fail as well.
    ASSERT_NE(wrapper.Handle(), nullptr);
  }

  HDC dc = nullptr;
  HDC otherDc = nullptr;
};

// The parameterised tests run once for each entry, so a new kind needs an entry here as well as a
// case in KindName, ObjectTypeOf and Make.
constexpr GdiObjectKind kAllKinds[] = {GdiObjectKind::Brush, GdiObjectKind::Pen,
                                       GdiObjectKind::Bitmap, GdiObjectKind::Font};

// ---- The key order ----

TEST(SelectionKeyLess, ContextsAsUnsignedValuesThenKindsAsSigned) {
  const HDC low = reinterpret_cast<HDC>(std::uintptr_t{0x10000});
  // The top bit is set: with 64-bit handles the value is 0xFFFFFFFFFFFF0000, which read as signed
  // is -65536 and would sort before `low`.
  const HDC high = reinterpret_cast<HDC>(~std::uintptr_t{0} - 0xFFFF);  // negative if signed
  // Compared as signed, -1 comes before Brush; compared as unsigned it would come after every
  // other kind.
  const auto negativeKind = static_cast<GdiObjectKind>(-1);
  // The first two rows set the kinds against the contexts, so they pass only if the context
  // decides first and the kind merely breaks ties. The last row compares a key with itself: a
  // strict ordering must answer false, or an ordered container could not recognise equal keys.
  const struct {
    SelectionKey a, b;
    bool less;
  } cases[] = {
      {{low, GdiObjectKind::Font}, {high, GdiObjectKind::Brush}, true},
      {{high, GdiObjectKind::Brush}, {low, GdiObjectKind::Font}, false},
      {{nullptr, GdiObjectKind::Font}, {low, GdiObjectKind::Brush}, true},
      {{low, GdiObjectKind::Brush}, {low, GdiObjectKind::Pen}, true},
      {{low, GdiObjectKind::Font}, {low, GdiObjectKind::Bitmap}, false},
      {{low, negativeKind}, {low, GdiObjectKind::Brush}, true},
      {{low, GdiObjectKind::Pen}, {low, GdiObjectKind::Pen}, false},
  };
  const SelectionKeyLess less;
  for (const auto& c : cases) {
    EXPECT_EQ(less(c.a, c.b), c.less)
        << c.a.deviceContext << "/" << static_cast<int>(c.a.kind) << " vs " << c.b.deviceContext
        << "/" << static_cast<int>(c.b.kind);
  }
}

TEST(SelectionRegistry, KeysDifferingInContextOrKindAreSeparateRecords) {
  SelectionRegistry registry;
  const HDC first = reinterpret_cast<HDC>(std::uintptr_t{0x20000});
  const HDC second = reinterpret_cast<HDC>(std::uintptr_t{0x30000});
  // The addresses of the three elements stand in for object handles. They need only be distinct,
  // because the registry stores and compares them without passing them to GDI here.
  int objects[3];
  registry.Insert({first, GdiObjectKind::Brush}, {&objects[0], &objects[1]});
  registry.Insert({first, GdiObjectKind::Pen}, {&objects[1], &objects[2]});
  registry.Insert({second, GdiObjectKind::Brush}, {&objects[2], &objects[0]});
  EXPECT_EQ(registry.Size(), 3u);
  EXPECT_EQ(registry.Find({first, GdiObjectKind::Pen})->current, &objects[1]);
  EXPECT_EQ(registry.Find({second, GdiObjectKind::Brush})->saved, &objects[0]);
  // Both halves of this key occur in the registry, but in different records, so a lookup that
  // matched on one half would wrongly find something.
  EXPECT_EQ(registry.Find({second, GdiObjectKind::Pen}), nullptr);
  // The erased key shares its context with one remaining record and its kind with the other.
  // Exactly one record may go, taking the size from 3 to 2.
  registry.Erase({first, GdiObjectKind::Brush});
  EXPECT_EQ(registry.Find({first, GdiObjectKind::Brush}), nullptr);
  EXPECT_NE(registry.Find({first, GdiObjectKind::Pen}), nullptr);
  EXPECT_EQ(registry.Size(), 2u);
}

// A registry destroyed with records in it gives nothing back to their contexts.
TEST_F(GdiObjectTest, RecordsLeftAtDestructionAreDroppedWithoutGdiCalls) {
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  // SelectObject returns the brush it displaced, which is what a record keeps as `saved`.
  HGDIOBJ original = SelectObject(dc, brush);
  {
    // A local registry, separate from the shared one, so its destruction can be observed here and
    // the size check in TearDown is unaffected.
    SelectionRegistry registry;
    registry.Insert({dc, GdiObjectKind::Brush}, {brush, original});
  }
  // Had the registry's destructor put the saved object back, the context would now hold `original`
  // instead of `brush`.
  EXPECT_EQ(Current(dc, GdiObjectKind::Brush), brush);
  EXPECT_TRUE(Alive(brush));
  // The brush has to leave the context first, because an object that a context still holds cannot
  // be deleted.
  SelectObject(dc, original);
  DeleteObject(brush);
}

// ---- Construction ----

TEST_F(GdiObjectTest, DefaultConstructionIsEmptyAndUnbound) {
  // With neither a handle nor a context there is nothing to select, restore or delete, so each
  // operation must do nothing. Detach is called after Release and still answers null.
  GdiObject wrapper;
  EXPECT_EQ(wrapper.Handle(), nullptr);
  EXPECT_EQ(wrapper.DeviceContext(), nullptr);
  wrapper.Select();
  wrapper.Rebind(nullptr);
  wrapper.Release();
  EXPECT_EQ(wrapper.Detach(), nullptr);
}

TEST_F(GdiObjectTest, ConstructorsWithArgumentsAttachOrMake) {
  // These four raw objects are handed to wrappers in the loop below, and each wrapper deletes its
  // object when it is reset. The test must therefore not delete them itself.
  HBRUSH brush = CreateSolidBrush(RGB(1, 1, 1));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(2, 2, 2));
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
  HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  // The rows build their wrappers through functions, so a wrapper exists just for its own pass of
  // the loop. With two arguments the overload follows the type of the second: a handle is
  // attached, a COLORREF makes a new brush.
  const struct {
    const char* name;
    std::function<std::unique_ptr<GdiObject>()> make;
    HGDIOBJ expectedHandle;  // null: a new object of the kind
    GdiObjectKind kind;
  } cases[] = {
      {"AttachBrush", [&] { return std::make_unique<GdiObject>(dc, brush); }, brush,
       GdiObjectKind::Brush},
      {"AttachPen", [&] { return std::make_unique<GdiObject>(dc, pen); }, pen, GdiObjectKind::Pen},
      {"AttachBitmap", [&] { return std::make_unique<GdiObject>(dc, bitmap); }, bitmap,
       GdiObjectKind::Bitmap},
      {"AttachFont", [&] { return std::make_unique<GdiObject>(dc, font); }, font,
       GdiObjectKind::Font},
      {"MakeBrush", [&] { return std::make_unique<GdiObject>(dc, RGB(9, 9, 9)); }, nullptr,
       GdiObjectKind::Brush},
      {"MakePen", [&] { return std::make_unique<GdiObject>(dc, PS_DASH, 1, RGB(9, 9, 9)); },
       nullptr, GdiObjectKind::Pen},
      {"MakeBitmap", [&] { return std::make_unique<GdiObject>(dc, otherDc, 3, 3); }, nullptr,
       GdiObjectKind::Bitmap},
      {"MakeFont",
       [&] { return std::make_unique<GdiObject>(dc, 10, "Courier", 0, 0, true, FW_BOLD, 1, 0, 0); },
       nullptr, GdiObjectKind::Font},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<GdiObject> wrapper = c.make();
    EXPECT_EQ(wrapper->DeviceContext(), dc);
    EXPECT_EQ(wrapper->Kind(), c.kind);
    ASSERT_NE(wrapper->Handle(), nullptr);
    if (c.expectedHandle != nullptr) {
      EXPECT_EQ(wrapper->Handle(), c.expectedHandle);
    }
    EXPECT_EQ(GetObjectType(wrapper->Handle()), ObjectTypeOf(c.kind));
    EXPECT_EQ(TheSelectionRegistry().Size(), 0u) << "construction must not select";
    // A fresh context supplies the expected value, so the check does not depend on what earlier
    // rows did to `dc`.
    EXPECT_EQ(Current(dc, c.kind), Original(c.kind));
    // The handle is copied first because the wrapper is gone by the time the deletion is checked.
    const HGDIOBJ owned = wrapper->Handle();
    wrapper.reset();
    EXPECT_FALSE(Alive(owned)) << "the wrapper owns what it was given or made";
  }
}

// The constructors as callers write them, a literal 0 among them: each makes what it says.
TEST_F(GdiObjectTest, CommonCallsMakeWhatTheySay) {
  struct Made {
    DWORD type;
    COLORREF colour;  // of a pen or a brush
  };
  // Takes ownership of the object, reads it and deletes it, so every call under test must hand
  // back an object that no wrapper still owns. The starting colour 0xFFFFFFFF cannot equal an RGB
  // value, whose top byte is zero, so it shows that no colour was read.
  auto inspect = [](HGDIOBJ object) {
    Made made{GetObjectType(object), 0xFFFFFFFF};
    LOGPEN pen{};
    LOGBRUSH brush{};
    if (made.type == OBJ_PEN && GetObjectA(object, sizeof pen, &pen) == sizeof pen) {
      EXPECT_EQ(pen.lopnStyle, static_cast<UINT>(PS_SOLID));
      EXPECT_EQ(pen.lopnWidth.x, 1);
      made.colour = pen.lopnColor;
    }
    if (made.type == OBJ_BRUSH && GetObjectA(object, sizeof brush, &brush) == sizeof brush) {
      EXPECT_EQ(brush.lbStyle, static_cast<UINT>(BS_SOLID));
      made.colour = brush.lbColor;
    }
    DeleteObject(object);
    return made;
  };
  // The attach row passes this brush through a wrapper and back out to `inspect`, which deletes
  // it. It is not deleted again at the end of the test.
  const HBRUSH given = CreateSolidBrush(RGB(7, 8, 9));
  // A literal 0 converts to a null handle as readily as to a colour, so `(dc, 0)` could be read as
  // attaching nothing. PS_SOLID is itself 0, so `(dc, PS_SOLID, 1, 0)` also resembles the bitmap
  // form of two contexts, a width and a height. Type and colour together show which meaning was
  // taken.
  const struct {
    const char* call;
    std::function<HGDIOBJ()> make;
    DWORD type;
    COLORREF colour;
  } cases[] = {
      {"GdiObject pen(dc, PS_SOLID, 1, 0)", [&] { return MakeBlackPenWithLiteralZero(dc); },
       OBJ_PEN, RGB(0, 0, 0)},
      {"GdiObject brush(dc, 0)", [&] { return MakeBlackBrushWithLiteralZero(dc); }, OBJ_BRUSH,
       RGB(0, 0, 0)},
      {"GdiObject brush(dc, colour)", [&] { return MakeBrushWithColourVariable(dc, RGB(4, 5, 6)); },
       OBJ_BRUSH, RGB(4, 5, 6)},
      {"GdiObject brush(dc, RGB(1, 2, 3))", [&] { return MakeBrushWithRgb(dc); }, OBJ_BRUSH,
       RGB(1, 2, 3)},
      {"GdiObject brush(dc, handle)", [&] { return AttachBrush(dc, given); }, OBJ_BRUSH,
       RGB(7, 8, 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    const Made made = inspect(c.make());
    EXPECT_EQ(made.type, c.type);
    EXPECT_EQ(made.colour, c.colour);
  }
  const HGDIOBJ bitmap = MakeBitmapOfContext(dc, otherDc);
  BITMAP info{};
  // For a bitmap GetObjectA returns the number of bytes written, so a full-sized result proves
  // that the handle is a bitmap and that `info` is filled before its fields are read.
  ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 4);
  EXPECT_EQ(info.bmHeight, 3);
  DeleteObject(bitmap);
  EXPECT_EQ(TheSelectionRegistry().Size(), 0u);
}

// The wrapper holds a brush, yet the pen, bitmap and font accessors return the same handle. They
// cast without checking the kind, so a caller that does not know what is held must ask Kind()
// first.
TEST_F(GdiObjectTest, TypedAccessorsReturnTheSameHandle) {
  GdiObject wrapper(dc, RGB(1, 2, 3));
  EXPECT_EQ(static_cast<HGDIOBJ>(wrapper.BrushHandle()), wrapper.Handle());
  EXPECT_EQ(static_cast<HGDIOBJ>(wrapper.PenHandle()), wrapper.Handle());
  EXPECT_EQ(static_cast<HGDIOBJ>(wrapper.BitmapHandle()), wrapper.Handle());
  EXPECT_EQ(static_cast<HGDIOBJ>(wrapper.FontHandle()), wrapper.Handle());
}

// ---- Selection of each kind ----

class EachKindTest : public GdiObjectTest, public testing::WithParamInterface<GdiObjectKind> {};

TEST_P(EachKindTest, SelectPutsTheObjectInAndRebindToNoneGivesTheOriginalBack) {
  const GdiObjectKind kind = GetParam();
  // Read before the wrapper selects anything, since this is the value the record must later show
  // as `saved`.
  const HGDIOBJ original = Current(dc, kind);
  GdiObject wrapper;
  Make(wrapper, dc, kind);
  EXPECT_EQ(wrapper.Kind(), kind);
  wrapper.Select();
  EXPECT_EQ(Current(dc, kind), wrapper.Handle());
  SelectionRecord* record = RecordOf(dc, kind);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->current, wrapper.Handle());
  EXPECT_EQ(record->saved, original);
  // Leaving the context is not giving up the object: the selection is undone and the binding
  // cleared, but the wrapper still owns a live object and deletes it when it goes out of scope.
  wrapper.Rebind(nullptr);
  EXPECT_EQ(Current(dc, kind), original);
  EXPECT_EQ(wrapper.DeviceContext(), nullptr);
  EXPECT_TRUE(Alive(wrapper.Handle()));
}

TEST_P(EachKindTest, SelectingTwiceKeepsWhatTheContextHeldFirst) {
  const GdiObjectKind kind = GetParam();
  const HGDIOBJ original = Current(dc, kind);
  GdiObject wrapper;
  Make(wrapper, dc, kind);
  wrapper.Select();
  // On this second call the object displaced from the context is the wrapper's own. Recording that
  // as `saved` would lose the original, and the later Rebind would leave the wrapper's object in
  // the context.
  wrapper.Select();
  EXPECT_EQ(TheSelectionRegistry().Size(), 1u);
  ASSERT_NE(RecordOf(dc, kind), nullptr);
  EXPECT_EQ(RecordOf(dc, kind)->saved, original);
  wrapper.Rebind(nullptr);
  EXPECT_EQ(Current(dc, kind), original);
}

// Our layer cannot delete an object that a context holds, so an object deleted before its
// context had the saved one back would survive here.
TEST_P(EachKindTest, DestroyingASelectedWrapperRestoresTheContextThenDeletes) {
  const GdiObjectKind kind = GetParam();
  const HGDIOBJ original = Current(dc, kind);
  auto wrapper = std::make_unique<GdiObject>();
  Make(*wrapper, dc, kind);
  wrapper->Select();
  // Copied while the wrapper still exists; after the reset this is the only way to ask whether the
  // object was deleted.
  const HGDIOBJ owned = wrapper->Handle();
  wrapper.reset();
  EXPECT_EQ(Current(dc, kind), original);
  EXPECT_FALSE(Alive(owned));
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC)) << "the context is not the wrapper's";
}

// Each test of the suite runs for the four kinds, and the generator appends the kind's name, as in
// "Kinds/EachKindTest.SelectingTwiceKeepsWhatTheContextHeldFirst/Pen".
INSTANTIATE_TEST_SUITE_P(Kinds, EachKindTest, testing::ValuesIn(kAllKinds),
                         [](const testing::TestParamInfo<GdiObjectKind>& info) {
                           return std::string(KindName(info.param));
                         });

// ---- Two wrappers of one kind in one context ----

enum class Leave { Rebind, Release, Detach, Destroy };

// Used both in failure messages and in generated test names, so the strings must stay distinct and
// free of spaces and punctuation.
const char* LeaveName(Leave how) {
  switch (how) {
    case Leave::Rebind:
      return "Rebind";
    case Leave::Release:
      return "Release";
    case Leave::Detach:
      return "Detach";
    case Leave::Destroy:
      return "Destroy";
  }
  return "?";
}

// Makes the wrapper leave its context; answers whether its object must now be gone.
// A detached object is deleted here once the checks on it are done.
struct Leaver {
  Leave how;
  // Remembered before the wrapper leaves, because afterwards its handle may be null (Release,
  // Detach) or the wrapper itself gone (Destroy).
  HGDIOBJ object = nullptr;
  // Set only by Detach, the one way of leaving that passes ownership to the test. The destructor
  // uses it to tell whether there is anything to delete.
  HGDIOBJ detached = nullptr;

  // The owning pointer is taken by reference so that Destroy can reset it in the caller. After the
  // other three ways the wrapper lives on, without a selection.
  void Apply(std::unique_ptr<GdiObject>& wrapper) {
    object = wrapper->Handle();
    switch (how) {
      case Leave::Rebind:
        wrapper->Rebind(nullptr);
        break;
      case Leave::Release:
        wrapper->Release();
        break;
      case Leave::Detach:
        detached = wrapper->Detach();
        EXPECT_EQ(detached, object);
        EXPECT_EQ(wrapper->Handle(), nullptr);
        break;
      case Leave::Destroy:
        wrapper.reset();
        break;
    }
  }
  // Release and destruction delete the object. Rebind leaves it with the wrapper and Detach gives
  // it to the caller, so in those two cases it must survive.
  bool ObjectMustBeGone() const { return how == Leave::Release || how == Leave::Destroy; }
  // Valid only after Apply has filled in `object`, and while the wrapper still exists in the
  // Rebind case, since its destruction would delete the object being checked.
  void CheckObject() const { EXPECT_EQ(Alive(object), !ObjectMustBeGone()) << LeaveName(how); }
  ~Leaver() {
    if (detached != nullptr) DeleteObject(detached);
  }
};

struct TwoWrapperCase {
  bool laterLeavesFirst;  // B, selected after A, leaves before A
  // `first` is how the wrapper that leaves first does so, whichever of A and B that is, and
  // `second` is how the remaining one follows.
  Leave first, second;
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe the
// parameter when a case fails, instead of dumping its bytes.
void PrintTo(const TwoWrapperCase& c, std::ostream* out) {
  *out << (c.laterLeavesFirst ? "B leaves first by " : "A leaves first by ") << LeaveName(c.first)
       << ", then the other by " << LeaveName(c.second);
}

class TwoWrappersTest : public GdiObjectTest, public testing::WithParamInterface<TwoWrapperCase> {};

// Selecting A records {A, original}; selecting B then turns that record into {B, original} instead
// of adding a second one. Had B saved A's object, B's leaving would put back an object that A may
// already have deleted. A wrapper therefore restores only while its own object is the record's
// `current`.
TEST_P(TwoWrappersTest, OnlyTheCurrentHolderLeavingRestoresTheSavedObject) {
  const GdiObjectKind kind = GdiObjectKind::Brush;
  const HGDIOBJ original = Current(dc, kind);
  auto a = std::make_unique<GdiObject>(dc, RGB(255, 0, 0));
  auto b = std::make_unique<GdiObject>(dc, RGB(0, 255, 0));
  a->Select();
  b->Select();
  ASSERT_EQ(TheSelectionRegistry().Size(), 1u);
  ASSERT_NE(RecordOf(dc, kind), nullptr);
  EXPECT_EQ(RecordOf(dc, kind)->current, b->Handle());
  EXPECT_EQ(RecordOf(dc, kind)->saved, original);
  // Needed after B has left, when its wrapper may no longer exist or may have an empty handle.
  const HGDIOBJ bObject = b->Handle();

  Leaver first{GetParam().first}, second{GetParam().second};
  if (GetParam().laterLeavesFirst) {
    first.Apply(b);
    EXPECT_EQ(Current(dc, kind), original) << "B was current: the saved object comes back";
    EXPECT_EQ(TheSelectionRegistry().Size(), 0u);
    first.CheckObject();
    // B's departure erased the record, so A has nothing to undo. Its object has been out of the
    // context since B was selected, so Release and Destroy can still delete it.
    second.Apply(a);
    EXPECT_EQ(Current(dc, kind), original) << "A finds no record and leaves the context alone";
    second.CheckObject();
  } else {
    first.Apply(a);
    EXPECT_EQ(Current(dc, kind), bObject) << "A was not current: the context keeps B";
    ASSERT_NE(RecordOf(dc, kind), nullptr);
    EXPECT_EQ(RecordOf(dc, kind)->current, bObject);
    EXPECT_EQ(RecordOf(dc, kind)->saved, original);
    first.CheckObject();
    // A's departure changed neither field of the record, so B still finds itself as `current` and
    // puts back the object from before both selections.
    second.Apply(b);
    EXPECT_EQ(Current(dc, kind), original);
    EXPECT_EQ(TheSelectionRegistry().Size(), 0u);
    second.CheckObject();
  }
}

// Two orders times four ways for the first wrapper times four for the second give 32 cases.
std::vector<TwoWrapperCase> AllTwoWrapperCases() {
  std::vector<TwoWrapperCase> cases;
  for (bool laterFirst : {false, true}) {
    for (Leave first : {Leave::Rebind, Leave::Release, Leave::Detach, Leave::Destroy}) {
      for (Leave second : {Leave::Rebind, Leave::Release, Leave::Detach, Leave::Destroy}) {
        cases.push_back({laterFirst, first, second});
      }
    }
  }
  return cases;
}

// The order and both ways of leaving go into the name, as in "BThenA_Detach_Release", so the 32
// names are all different.
INSTANTIATE_TEST_SUITE_P(Orders, TwoWrappersTest, testing::ValuesIn(AllTwoWrapperCases()),
                         [](const testing::TestParamInfo<TwoWrapperCase>& info) {
                           return std::string(info.param.laterLeavesFirst ? "BThenA_" : "AThenB_") +
                                  LeaveName(info.param.first) + "_" + LeaveName(info.param.second);
                         });

// ---- Several kinds, several contexts ----

TEST_F(GdiObjectTest, BrushAndPenInOneContextKeepTwoRecords) {
  const HGDIOBJ originalBrush = Current(dc, GdiObjectKind::Brush);
  const HGDIOBJ originalPen = Current(dc, GdiObjectKind::Pen);
  GdiObject brush(dc, RGB(1, 2, 3));
  GdiObject pen(dc, PS_SOLID, 1, RGB(4, 5, 6));
  brush.Select();
  pen.Select();
  EXPECT_EQ(TheSelectionRegistry().Size(), 2u);
  EXPECT_EQ(Current(dc, GdiObjectKind::Brush), brush.Handle());
  EXPECT_EQ(Current(dc, GdiObjectKind::Pen), pen.Handle());

  // The kind is part of the registry's key, so releasing the brush finds and erases the brush
  // record alone, taking the size from 2 to 1 while the pen stays selected.
  brush.Release();
  EXPECT_EQ(Current(dc, GdiObjectKind::Brush), originalBrush);
  EXPECT_EQ(Current(dc, GdiObjectKind::Pen), pen.Handle());
  EXPECT_EQ(TheSelectionRegistry().Size(), 1u);
  ASSERT_NE(RecordOf(dc, GdiObjectKind::Pen), nullptr);
  EXPECT_EQ(RecordOf(dc, GdiObjectKind::Pen)->saved, originalPen);

  pen.Rebind(nullptr);
  EXPECT_EQ(Current(dc, GdiObjectKind::Pen), originalPen);
}

TEST_F(GdiObjectTest, RebindToAnotherContextRestoresTheFirstAndSelectsNothing) {
  const HGDIOBJ original = Current(dc, GdiObjectKind::Brush);
  const HGDIOBJ otherOriginal = Current(otherDc, GdiObjectKind::Brush);
  GdiObject wrapper(dc, RGB(7, 7, 7));
  wrapper.Select();
  // The restoration has to use the old context, so it must happen before the new one replaces it
  // in the wrapper. Binding and selecting stay separate steps: `otherDc` is untouched until Select
  // is called.
  wrapper.Rebind(otherDc);
  EXPECT_EQ(Current(dc, GdiObjectKind::Brush), original);
  EXPECT_EQ(Current(otherDc, GdiObjectKind::Brush), otherOriginal);
  EXPECT_EQ(wrapper.DeviceContext(), otherDc);
  EXPECT_EQ(TheSelectionRegistry().Size(), 0u);

  wrapper.Select();
  EXPECT_EQ(Current(otherDc, GdiObjectKind::Brush), wrapper.Handle());
  EXPECT_NE(RecordOf(otherDc, GdiObjectKind::Brush), nullptr);
  EXPECT_EQ(RecordOf(dc, GdiObjectKind::Brush), nullptr);
  const HGDIOBJ owned = wrapper.Handle();
  // The record made by the second Select is keyed by `otherDc`, so it is that context which gets
  // its own brush back before the object is deleted.
  wrapper.Release();
  EXPECT_EQ(Current(otherDc, GdiObjectKind::Brush), otherOriginal);
  EXPECT_FALSE(Alive(owned));
}

TEST_F(GdiObjectTest, RebindToTheSameContextRestoresAndStaysBoundUnselected) {
  const HGDIOBJ original = Current(dc, GdiObjectKind::Pen);
  GdiObject wrapper(dc, PS_SOLID, 3, RGB(1, 1, 1));
  wrapper.Select();
  // Rebinding to the current context is not a shortcut that does nothing. It undoes the selection
  // like any other Rebind, and callers can use it to deselect while staying bound.
  wrapper.Rebind(dc);
  EXPECT_EQ(Current(dc, GdiObjectKind::Pen), original);
  EXPECT_EQ(wrapper.DeviceContext(), dc);
  EXPECT_EQ(TheSelectionRegistry().Size(), 0u);
  wrapper.Select();
  EXPECT_EQ(Current(dc, GdiObjectKind::Pen), wrapper.Handle());
  ASSERT_NE(RecordOf(dc, GdiObjectKind::Pen), nullptr);
  // The first record was erased by the Rebind, so this one was made afresh. It shows the original
  // pen because the context had really received it back.
  EXPECT_EQ(RecordOf(dc, GdiObjectKind::Pen)->saved, original);
  wrapper.Rebind(nullptr);
}

// A wrapper that is not the current holder leaves another context's record alone even when
// its own handle was selected there before.
TEST_F(GdiObjectTest, RebindOfANonHolderLeavesContextAndRecordAlone) {
  GdiObject a(dc, RGB(1, 0, 0));
  GdiObject b(dc, RGB(0, 1, 0));
  a.Select();
  b.Select();
  // The record for `dc` names B's object as `current`, so A does not match it. A changes its own
  // binding and nothing else.
  a.Rebind(otherDc);
  EXPECT_EQ(Current(dc, GdiObjectKind::Brush), b.Handle());
  ASSERT_NE(RecordOf(dc, GdiObjectKind::Brush), nullptr);
  EXPECT_EQ(RecordOf(dc, GdiObjectKind::Brush)->current, b.Handle());
  b.Rebind(nullptr);
}

// ---- Release, Detach ----

TEST_F(GdiObjectTest, ReleaseTwiceDeletesOnceAndLeavesOtherObjectsAlone) {
  const HGDIOBJ original = Current(dc, GdiObjectKind::Brush);
  HBRUSH bystander = CreateSolidBrush(RGB(3, 3, 3));
  {
    // The inner scope makes the destructor run before the checks below, so it is tested as a third
    // attempt to release after two explicit ones.
    GdiObject wrapper(dc, RGB(5, 5, 5));
    wrapper.Select();
    const HGDIOBJ owned = wrapper.Handle();
    wrapper.Release();
    EXPECT_FALSE(Alive(owned));
    EXPECT_EQ(wrapper.Handle(), nullptr);
    EXPECT_EQ(wrapper.Kind(), GdiObjectKind::Brush) << "release keeps the kind";
    // If the first Release left a stale handle or record behind, the second would now push this
    // brush out of the context or delete something it does not own.
    SelectObject(dc, bystander);  // someone else's selection, after the wrapper left
    wrapper.Release();
  }  // destruction after Release
  EXPECT_TRUE(Alive(bystander));
  EXPECT_EQ(Current(dc, GdiObjectKind::Brush), bystander);
  SelectObject(dc, original);
  DeleteObject(bystander);
}

TEST_F(GdiObjectTest, DetachOfASelectedWrapperRestoresAndHandsTheObjectBack) {
  const HGDIOBJ original = Current(dc, GdiObjectKind::Font);
  HGDIOBJ detached = nullptr;
  {
    GdiObject wrapper(dc, 9, "Arial", 0, 0, true, FW_NORMAL, 0, 0, 0);
    wrapper.Select();
    const HGDIOBJ owned = wrapper.Handle();
    detached = wrapper.Detach();
    EXPECT_EQ(detached, owned);
    EXPECT_EQ(wrapper.Handle(), nullptr);
    EXPECT_EQ(wrapper.DeviceContext(), nullptr);
    EXPECT_EQ(Current(dc, GdiObjectKind::Font), original);
    EXPECT_EQ(TheSelectionRegistry().Size(), 0u);
  }
  EXPECT_EQ(GetObjectType(detached), static_cast<DWORD>(OBJ_FONT)) << "destruction deletes nothing";
  // Success shows that the object was neither deleted by the wrapper nor left in the context.
  // After Detach its deletion is the caller's duty.
  EXPECT_TRUE(DeleteObject(detached));
}

// ---- Attach and creation on a selected wrapper ----

TEST_F(GdiObjectTest, AttachOrCreationOnASelectedWrapperRestoresDeletesAndTakesTheNew) {
  // Nine replacements meet three target contexts, 27 combinations in all. In the "AttachNone" row
  // the kind follows the static type of the argument, so a null HPEN leaves an empty wrapper whose
  // kind is Pen.
  const struct {
    const char* name;
    std::function<void(GdiObject&, HDC)> replace;
    GdiObjectKind kind;
    bool empty;
  } cases[] = {
      {"AttachBrush", [](GdiObject& w, HDC c) { w.Attach(c, CreateSolidBrush(RGB(0, 0, 9))); },
       GdiObjectKind::Brush, false},
      {"AttachPen", [](GdiObject& w, HDC c) { w.Attach(c, CreatePen(PS_SOLID, 1, 0)); },
       GdiObjectKind::Pen, false},
      {"AttachBitmap",
       [this](GdiObject& w, HDC c) { w.Attach(c, CreateCompatibleBitmap(dc, 2, 2)); },
       GdiObjectKind::Bitmap, false},
      {"AttachFont",
       [](GdiObject& w, HDC c) {
         w.Attach(c, CreateFontA(-9, 0, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial"));
       },
       GdiObjectKind::Font, false},
      {"AttachNone", [](GdiObject& w, HDC c) { w.Attach(c, static_cast<HPEN>(nullptr)); },
       GdiObjectKind::Pen, true},
      {"MakeBrush", [](GdiObject& w, HDC c) { w.MakeBrush(c, RGB(9, 0, 0)); }, GdiObjectKind::Brush,
       false},
      {"MakePen", [](GdiObject& w, HDC c) { w.MakePen(c, PS_DASH, 1, RGB(9, 0, 0)); },
       GdiObjectKind::Pen, false},
      {"MakeBitmap", [this](GdiObject& w, HDC c) { w.MakeBitmap(c, dc, 5, 5); },
       GdiObjectKind::Bitmap, false},
      {"MakeFont", [](GdiObject& w, HDC c) { w.MakeFont(c, 8, "Arial", 0, 0, false, 0, 0, 0, 0); },
       GdiObjectKind::Font, false},
  };
  const HGDIOBJ original = Current(dc, GdiObjectKind::Brush);
  for (const auto& c : cases) {
    // The cast gives the three list elements one type, without which the loop's initializer list
    // could not be deduced.
    for (HDC target : {dc, otherDc, static_cast<HDC>(nullptr)}) {
      SCOPED_TRACE(std::string(c.name) + (target == dc        ? ", same context"
                                          : target == otherDc ? ", other context"
                                                              : ", no context"));
      // The wrapper starts with a selected brush in every row, including those that change to
      // another kind. The old object must be released under the old context and kind: looking for
      // the pair of `dc` and Pen, say, would find no record and leave the brush selected.
      GdiObject wrapper(dc, RGB(1, 1, 1));
      wrapper.Select();
      const HGDIOBJ old = wrapper.Handle();
      c.replace(wrapper, target);
      EXPECT_EQ(Current(dc, GdiObjectKind::Brush), original);
      EXPECT_FALSE(Alive(old));
      EXPECT_EQ(TheSelectionRegistry().Size(), 0u) << "the new object is not selected";
      EXPECT_EQ(wrapper.DeviceContext(), target);
      EXPECT_EQ(wrapper.Kind(), c.kind);
      EXPECT_EQ(wrapper.Handle() == nullptr, c.empty);
      if (!c.empty) {
        EXPECT_EQ(GetObjectType(wrapper.Handle()), ObjectTypeOf(c.kind));
      }
    }
  }
}

// Attaching the object already held must not delete it.
TEST_F(GdiObjectTest, AttachingTheHeldObjectAgainKeepsItAndLeavesTheContext) {
  const HGDIOBJ original = Current(dc, GdiObjectKind::Brush);
  GdiObject wrapper(dc, RGB(1, 1, 1));
  wrapper.Select();
  // The typed accessor yields an HBRUSH, which selects the brush overload of Attach. The plain
  // HGDIOBJ from Handle() would not carry the kind.
  const HBRUSH held = wrapper.BrushHandle();
  // The usual replacement deletes the old object before taking the new one. As both are the same
  // here, that would leave the wrapper with a dead handle, so just the selection may be undone.
  wrapper.Attach(otherDc, held);
  EXPECT_EQ(wrapper.Handle(), held);
  EXPECT_TRUE(Alive(held));
  EXPECT_EQ(wrapper.DeviceContext(), otherDc);
  EXPECT_EQ(Current(dc, GdiObjectKind::Brush), original);
  EXPECT_EQ(TheSelectionRegistry().Size(), 0u);
}

TEST_F(GdiObjectTest, AttachWithoutContextSelectsNothingUntilRebound) {
  const HGDIOBJ original = Current(dc, GdiObjectKind::Brush);
  GdiObject wrapper(nullptr, CreateSolidBrush(RGB(4, 4, 4)));
  EXPECT_EQ(wrapper.DeviceContext(), nullptr);
  // There is an object but no context, the reverse of an empty wrapper that is bound. Select needs
  // both and otherwise records nothing.
  wrapper.Select();
  EXPECT_EQ(TheSelectionRegistry().Size(), 0u);
  EXPECT_EQ(Current(dc, GdiObjectKind::Brush), original);
  wrapper.Rebind(dc);
  EXPECT_EQ(Current(dc, GdiObjectKind::Brush), original) << "rebinding selects nothing";
  wrapper.Select();
  EXPECT_EQ(Current(dc, GdiObjectKind::Brush), wrapper.Handle());
  wrapper.Rebind(nullptr);
  EXPECT_EQ(Current(dc, GdiObjectKind::Brush), original);
}

// ---- Failures ----

TEST_F(GdiObjectTest, FailedCreationLeavesAnEmptyBoundWrapperThatSelectsNothing) {
  // The rows fail for different reasons: an invalid pen style, 100000 x 100000 = 10,000,000,000
  // pixels, no context to take the format from, and a width of zero. The wrapper must end in the
  // same state each time: no handle, but bound and of the requested kind.
  const struct {
    const char* name;
    std::function<void(GdiObject&)> make;
    GdiObjectKind kind;
  } cases[] = {
      {"PenWithUnknownStyle", [this](GdiObject& w) { w.MakePen(dc, 99, 1, 0); },
       GdiObjectKind::Pen},
      {"AbsurdBitmap", [this](GdiObject& w) { w.MakeBitmap(dc, dc, 100000, 100000); },
       GdiObjectKind::Bitmap},
      {"BitmapWithoutCompatibleContext", [this](GdiObject& w) { w.MakeBitmap(dc, nullptr, 4, 4); },
       GdiObjectKind::Bitmap},
      {"BitmapOfNoSize", [this](GdiObject& w) { w.MakeBitmap(dc, dc, 0, 4); },
       GdiObjectKind::Bitmap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HGDIOBJ original = Current(dc, c.kind);
    const HGDIOBJ originalBrush = Current(dc, GdiObjectKind::Brush);
    GdiObject wrapper(dc, RGB(2, 2, 2));
    // The brush is selected first so that a failed creation still has something to undo. A wrapper
    // that returned early on failure would leave it in the context.
    wrapper.Select();
    const HGDIOBJ old = wrapper.Handle();
    c.make(wrapper);
    EXPECT_FALSE(Alive(old)) << "the previous object is released even when creation fails";
    EXPECT_EQ(Current(dc, GdiObjectKind::Brush), originalBrush);
    EXPECT_EQ(wrapper.Handle(), nullptr);
    EXPECT_EQ(wrapper.DeviceContext(), dc);
    EXPECT_EQ(wrapper.Kind(), c.kind);
    // The wrapper is still bound, so here it is the null handle alone that must stop the
    // selection.
    wrapper.Select();
    EXPECT_EQ(TheSelectionRegistry().Size(), 0u);
    EXPECT_EQ(Current(dc, c.kind), original);
  }
}

// A refused selection changes neither the wrapper nor the registry: here a bitmap into a
// window's context, which takes no bitmap.
TEST_F(GdiObjectTest, RefusedSelectionRecordsNothing) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  // The first context is the one the wrapper is bound to, the second the model for the format.
  // Creation therefore succeeds, and it is the selection that is refused.
  GdiObject wrapper(screen, dc, 4, 4);
  ASSERT_NE(wrapper.Handle(), nullptr);
  wrapper.Select();
  EXPECT_EQ(TheSelectionRegistry().Size(), 0u);
  EXPECT_EQ(wrapper.DeviceContext(), screen);
  // The bitmap is released while the screen context is still valid, so the wrapper is not left to
  // leave a context that has already been given back.
  wrapper.Release();
  // A context from GetDC is returned with ReleaseDC, unlike the memory contexts, which were
  // created and so are deleted.
  ReleaseDC(nullptr, screen);
}

// ---- Fonts ----

TEST_F(GdiObjectTest, MakeFontConvertsPointsWithTheContextsResolution) {
  // The expected heights below hold for 96 pixels per inch only, so another resolution stops the
  // test here instead of failing row by row.
  ASSERT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  // Points become -(size * 96 / 72), rounded to nearest: 11 gives 14.67 and so -15, 10 gives 13.33
  // and so -13. The sign matters, since a negative height asks for a character height and a
  // positive one for a cell height. Sizes in units pass through unchanged. In the overflow rows
  // 1610612736 * 96 / 72 is 2147483648, one more than an int can hold.
  const struct {
    int size;
    bool sizeInPoints;
    LONG height;
  } cases[] = {
      {12, true, -16},
      {11, true, -15},
      {10, true, -13},
      {72, true, -96},
      {0, true, 0},
      {-12, true, 16},
      {12, false, 12},
      {-20, false, -20},
      {0, false, 0},
      // Sizes whose height does not fit: MulDiv's -1, negated, as on Windows.
      {-1610612736, true, 1},
      {1610612736, true, 1},
      {INT_MIN, true, 1},
      {INT_MAX, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.sizeInPoints ? " points" : " units"));
    GdiObject wrapper;
    wrapper.MakeFont(dc, c.size, "Arial", 0, 0, c.sizeInPoints, FW_NORMAL, 0, 0, 0);
    LOGFONTA font{};
    ASSERT_EQ(GetObjectA(wrapper.Handle(), sizeof font, &font), static_cast<int>(sizeof font));
    EXPECT_EQ(font.lfHeight, c.height);
  }
}

TEST_F(GdiObjectTest, MakeFontPassesEveryOtherArgument) {
  // The arguments are all nonzero, so a value that was dropped on the way would show up as a
  // difference.
  GdiObject wrapper(dc, 12, "Courier New", 7, VARIABLE_PITCH | FF_SWISS, true, FW_BOLD, 1, 1, 1);
  LOGFONTA font{};
  ASSERT_EQ(GetObjectA(wrapper.Handle(), sizeof font, &font), static_cast<int>(sizeof font));
  EXPECT_EQ(font.lfHeight, -16);
  EXPECT_EQ(font.lfWidth, 7);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(font.lfUnderline, 1);
  EXPECT_EQ(font.lfStrikeOut, 1);
  // MakeFont has no parameter for the character set; it supplies this one itself.
  EXPECT_EQ(font.lfCharSet, ANSI_CHARSET);
  EXPECT_EQ(font.lfPitchAndFamily, VARIABLE_PITCH | FF_SWISS);
  EXPECT_STREQ(font.lfFaceName, "Courier New");
}

TEST_F(GdiObjectTest, MakeFontCutsALongFaceNameAsGdiDoes) {
  const std::string longFace(40, 'F');  // longer than LOGFONT's 31 characters and terminator
  GdiObject wrapper(dc, 12, longFace.c_str(), 0, 0, true, FW_NORMAL, 0, 0, 0);
  LOGFONTA font{};
  ASSERT_EQ(GetObjectA(wrapper.Handle(), sizeof font, &font), static_cast<int>(sizeof font));
  // Building the string relies on the terminator being in place: of the 40 letters 31 are kept,
  // and the 32nd position holds the zero.
  EXPECT_EQ(std::string(font.lfFaceName), longFace.substr(0, 31));
}

// ---- The engine's capture ----

TEST_F(GdiObjectTest, CaptureSequenceLeavesTheMemoryContextWithItsOwnBitmap) {
  // Unequal sides make swapped dimensions or a wrong row length visible in the pixel comparison.
  const int width = 5, height = 3;
  const BITMAPINFO info = DibInfo(width, height);  // bottom-up
  void* bits = nullptr;
  // The pixel memory behind `bits` belongs to the bitmap, so it can be read only until the wrapper
  // deletes the bitmap at the end of the test.
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bitmap, nullptr);

  auto snapshot = std::make_unique<GdiObject>();
  // The wrapper takes ownership without a context, since the one to draw into is created later. It
  // deletes the bitmap, so the test does not.
  snapshot->Attach(nullptr, bitmap);

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  const HGDIOBJ ownBitmap = GetCurrentObject(memory, OBJ_BITMAP);
  snapshot->Rebind(memory);
  snapshot->Select();
  EXPECT_EQ(GetCurrentObject(memory, OBJ_BITMAP), bitmap);
  ASSERT_TRUE(BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY));
  // This must come before DeleteDC below. It takes the bitmap out of the memory context and makes
  // the wrapper forget a context that is about to disappear, while keeping the pixels.
  snapshot->Rebind(nullptr);

  EXPECT_EQ(GetCurrentObject(memory, OBJ_BITMAP), ownBitmap);
  EXPECT_EQ(TheSelectionRegistry().Size(), 0u);
  EXPECT_EQ(snapshot->Handle(), bitmap);
  EXPECT_EQ(snapshot->DeviceContext(), nullptr);
  EXPECT_TRUE(DeleteDC(memory));
  ReleaseDC(nullptr, screen);

  const auto* pixels = static_cast<const std::uint32_t*>(bits);
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      EXPECT_EQ(pixels[row * width + column], ScreenPixel(column, height - 1 - row) & 0xFFFFFF);
    }
  }
  snapshot.reset();
  EXPECT_FALSE(Alive(bitmap)) << "the wrapper owned the bitmap to the end";
}

}  // namespace
