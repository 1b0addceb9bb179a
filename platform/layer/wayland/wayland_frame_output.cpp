// Frames out to the compositor: two wl_shm buffers a surface, in one memfd. Where one buffer is
// the surface's whole picture upright, the layer draws into the free buffer itself, which is then
// sent as it is; elsewhere the layer's picture is copied in, only the rows that a buffer lacks.
// Only the changed band damaged; nothing committed when nothing changed; never a buffer written
// that the compositor holds; a frame callback with each commit, which tells whether the
// compositor shows the surface at all.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/layer/wayland/wayland_drawing_choice.h"
#include "platform/layer/wayland/wayland_internal.h"

namespace layer {
namespace {

// How long a frame waits for the compositor to give a buffer back before it is left out.
constexpr std::int64_t kReleaseMilliseconds = 50;

// The data is the address of the WaylandBuffer inside its part, so a part must not move in memory
// while its buffers exist. Commit and FillBlack set the flag that is cleared here.
void OnRelease(void* data, wl_buffer*) {
  static_cast<WaylandBuffer*>(data)->busy = false;
}

const wl_buffer_listener kBufferListener = {OnRelease};

// Clearing the pointer is what lets AskForFrame ask again, and what tells UpdateSight that the
// compositor has answered. The callback fires once and is then ours to destroy.
void OnFrameDone(void* data, wl_callback* callback, std::uint32_t) {
  static_cast<OutputSurface*>(data)->frameCallback = nullptr;
  wl_callback_destroy(callback);
}

const wl_callback_listener kFrameListener = {OnFrameDone};

// The buffer of the part whose memory `pixels` is, or -1.
int BufferAt(const OutputSurface& part, const std::uint32_t* pixels) {
  for (int index = 0; index < kBuffersPerSurface; ++index) {
    if (part.buffers[index].buffer != nullptr &&
        reinterpret_cast<const std::uint32_t*>(part.buffers[index].pixels) == pixels) {
      return index;
    }
  }
  return -1;
}

}  // namespace

// The mapping lives as long as this object, which sits in the surface's retired list until
// ReleaseDrawnBefore finds that the layer no longer draws there.
RetiredMapping::~RetiredMapping() {
  if (bytes != nullptr) munmap(bytes, size);
}

// Lays the buffers end to end in one shared file and one mapping. A part that had buffers must go
// through FreeBuffers first, because the old mapping's address is overwritten here.
bool WaylandBackend::Impl::MakeBuffers(OutputSurface& part, int width, int height) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t each = stride * static_cast<std::size_t>(height);
  const std::size_t bytes = each * kBuffersPerSurface;
  // wl_shm counts pool sizes and offsets in signed 32 bits. A surface of 1920 by 1080 has rows of
  // 7680 bytes and buffers of 8294400, so two of them need 16588800 bytes.
  if (width <= 0 || height <= 0 || bytes > static_cast<std::size_t>(INT32_MAX)) return false;
  const int file = SharedMemoryFile(connection.program.name + "-frames", bytes);
  if (file < 0) return false;
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  if (memory == MAP_FAILED) {
    close(file);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(connection.shm, file, static_cast<std::int32_t>(bytes));
  // libwayland duplicates the descriptor when the request is made, and the mapping does not need
  // it either, so ours can be closed before anything is flushed.
  close(file);
  part.mapping = static_cast<std::uint8_t*>(memory);
  part.mappingBytes = bytes;
  for (int index = 0; index < kBuffersPerSurface; ++index) {
    WaylandBuffer& buffer = part.buffers[index];
    buffer.pixels = part.mapping + each * static_cast<std::size_t>(index);
    buffer.buffer =
        wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(each) * index, width, height,
                                  static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
    buffer.busy = false;
    wl_buffer_add_listener(buffer.buffer, &kBufferListener, &buffer);
  }
  // The buffers keep the pool's memory alive in the compositor, so the pool itself is not needed
  // after they are created.
  wl_shm_pool_destroy(pool);
  part.bufferWidth = width;
  part.bufferHeight = height;
  // A buffer of 1080 by 1920 on a quarter-turned output shows a picture 1920 wide and 1080 high.
  // The row bands are counted in these upright rows, not in the buffer's.
  const bool quarterTurn = IsQuarterTurn(part.bufferTransform);
  part.uprightWidth = quarterTurn ? height : width;
  part.uprightHeight = quarterTurn ? width : height;
  part.bands.Reset(part.uprightHeight);
  // Makes the first Commit damage the whole part, whatever band it is given.
  part.committed = false;
  return true;
}

// Leaves the part without memory, which ShowOnPart and PartShowingWhole recognise by the null
// mapping. Buffers can then be made anew in another size.
void WaylandBackend::Impl::FreeBuffers(OutputSurface& part) {
  for (WaylandBuffer& buffer : part.buffers) {
    // The compositor keeps what it shows from a buffer destroyed while it holds it.
    if (buffer.buffer != nullptr) wl_buffer_destroy(buffer.buffer);
    // Also forgets the busy flag: a destroyed buffer's release event is no longer delivered to us.
    buffer = WaylandBuffer{};
  }
  if (part.mapping != nullptr) {
    Surface* surface = Find(part.owner);
    const auto* drawing =
        surface != nullptr ? reinterpret_cast<std::uint8_t*>(surface->drawing) : nullptr;
    // The layer may still hold a pointer into this mapping, and unmapping it would make its next
    // access crash. With no surface or no drawing the pointer is null and fails the test, so the
    // memory is unmapped at once.
    if (drawing >= part.mapping && drawing < part.mapping + part.mappingBytes) {
      // The layer's picture is there until it next draws: it moves out then.
      surface->retired.emplace_back(part.mapping, part.mappingBytes);
    } else {
      munmap(part.mapping, part.mappingBytes);
    }
  }
  part.mapping = nullptr;
  part.mappingBytes = 0;
  part.bufferWidth = part.bufferHeight = 0;
  part.uprightWidth = part.uprightHeight = 0;
}

// Gives the index of a buffer the compositor does not hold, or -1. With `wait` it handles events
// for up to 50 ms, as release events must be dispatched before a busy flag can change; a part that
// closes meanwhile ends the wait.
int WaylandBackend::Impl::FreeBuffer(OutputSurface& part, bool wait) {
  const auto free = [&part] {
    for (int index = 0; index < kBuffersPerSurface; ++index) {
      if (part.buffers[index].buffer != nullptr && !part.buffers[index].busy) return index;
    }
    return -1;
  };
  if (free() < 0 && wait) {
    DispatchUntil([&] { return free() >= 0 || part.closed; }, kReleaseMilliseconds);
  }
  // Looked up afresh, since the wait may have ended by timeout or by closing as well as by a
  // release.
  return free();
}

// Zero bytes are black in XRGB8888, so this needs no picture from the layer. Without a free buffer
// the part stays as it is.
void WaylandBackend::Impl::FillBlack(OutputSurface& part) {
  const int index = FreeBuffer(part, true);
  if (index < 0) return;
  WaylandBuffer& buffer = part.buffers[index];
  std::memset(buffer.pixels, 0, static_cast<std::size_t>(part.bufferWidth) * 4 * part.bufferHeight);
  wl_surface_attach(part.surface, buffer.buffer, 0, 0);
  wl_surface_damage_buffer(part.surface, 0, 0, part.bufferWidth, part.bufferHeight);
  // The callback request belongs to the surface's pending state, so it has to come before the
  // commit to be tied to this picture.
  AskForFrame(part);
  wl_surface_commit(part.surface);
  buffer.busy = true;
  part.committed = true;
}

void WaylandBackend::Impl::AskForFrame(OutputSurface& part) {
  // One callback at a time for a part. Returning here also keeps the older frameAskedAt, so the
  // time that an unanswered request has waited is not restarted by later frames.
  if (part.frameCallback != nullptr) return;
  part.frameCallback = wl_surface_frame(part.surface);
  wl_callback_add_listener(part.frameCallback, &kFrameListener, &part);
  part.frameAskedAt = Now();
}

// Gathers what is known of each part, lets NoneSeen judge it, and starts or stops the shown clock
// accordingly. ShowOnPart reads that clock to leave out drawing, and WaitEvent uses the result for
// its deadline.
bool WaylandBackend::Impl::UpdateSight() {
  std::vector<PartSight>& sights = frames.sights;
  sights.clear();
  for (const auto& [id, surface] : surfaces.all) {
    for (const auto& part : surface.parts) {
      PartSight sight;
      sight.shown = part->committed && part->configured && !part->closed;
      sight.callbackPending = part->frameCallback != nullptr;
      sight.askedAt = part->frameAskedAt;
      // Only a layer surface is tied to a named output. Other windows get no output here, so their
      // sight rests on the frame callbacks alone.
      const WaylandOutput* output =
          part->layerSurface != nullptr ? FindOutput(part->outputName) : nullptr;
      sight.outputOff = output != nullptr && output->powerOff;
      sights.push_back(sight);
    }
  }
  const bool seen = !NoneSeen(sights, Now());
  frames.shownClock.Update(seen, Now());
  return seen;
}

// Compares the picture with the buffer sent last, over the area where the two overlap. With
// offsetY -50, a picture 300 rows high and a part 1080 high, part rows 50 to 349 are compared, the
// first of them with picture row 0.
RowBand WaylandBackend::Impl::RowsDiffering(const OutputSurface& part, const std::uint32_t* pixels,
                                            int width, int height, int offsetX, int offsetY) const {
  if (part.bufferTransform != OutputTransform::Normal) {
    // Its rows are not the picture's: all of them go out again.
    return RowBand{std::clamp(-offsetY, 0, part.uprightHeight),
                   std::clamp(height - offsetY, 0, part.uprightHeight)};
  }
  const WaylandBuffer& shown = part.buffers[part.shown];
  const std::size_t stride = static_cast<std::size_t>(part.bufferWidth) * 4;
  const int firstColumn = std::clamp(-offsetX, 0, part.bufferWidth);
  // The lower bound is firstColumn, so a picture wholly beside the part gives an empty range, not
  // a negative one.
  const int endColumn = std::clamp(width - offsetX, firstColumn, part.bufferWidth);
  const int firstRow = std::clamp(-offsetY, 0, part.bufferHeight);
  const int endRow = std::clamp(height - offsetY, firstRow, part.bufferHeight);
  RowBand differing;
  if (endColumn <= firstColumn) return differing;
  for (int row = firstRow; row < endRow; ++row) {
    const auto* now = reinterpret_cast<const std::uint32_t*>(shown.pixels + stride * row);
    const std::uint32_t* wanted =
        pixels + static_cast<std::size_t>(row + offsetY) * width + (firstColumn + offsetX);
    // Whole 32-bit pixels are compared, so a difference in the unused fourth byte counts as a
    // change too.
    if (std::memcmp(now + firstColumn, wanted,
                    static_cast<std::size_t>(endColumn - firstColumn) * 4) != 0) {
      // The result is a single band: if rows 10 and 500 differ, it runs from 10 to 501 and takes
      // in the equal rows between them.
      differing = differing.With(RowBand{row, row + 1});
    }
  }
  return differing;
}

// Brings one part up to the picture in three stages: note which rows changed, find a buffer that
// may be written, then fill in its lacking rows and commit. Giving up before the last stage loses
// nothing, because the changes stay noted in part.bands.
void WaylandBackend::Impl::ShowOnPart(const Surface& surface, OutputSurface& part,
                                      const std::uint32_t* pixels, int width, int height,
                                      RowBand changed, bool bandKnown) {
  if (part.closed || !part.configured || part.mapping == nullptr) return;
  // Nothing is drawn while nobody sees it; what changed meanwhile goes out whole later.
  if (frames.shownClock.Stopped()) {
    part.frameWanted = true;
    return;
  }
  // Buffer pixel (column, row) shows picture pixel (column + offsetX, row + offsetY).
  const int offsetX = part.originX - surface.screenX;
  const int offsetY = part.originY - surface.screenY;
  // The layer drew into this buffer itself, which the compositor does not hold.
  const int drawnInto = BufferAt(part, pixels);
  // Frames were skipped while unseen, so the given band no longer covers all that changed. The
  // record starts over and every row goes out.
  if (part.frameWanted) {
    part.frameWanted = false;
    part.bands.Reset(part.uprightHeight);
  } else if (drawnInto >= 0 && drawnInto == part.shown && !bandKnown) {
    // Drawn over what the compositor showed last: what differs can no longer be told.
    part.bands.Changed(RowBand{0, part.uprightHeight});
  } else if (bandKnown || !part.committed) {
    // From picture rows to part rows: with offsetY 1080, a change in rows 1100 to 1120 becomes 20
    // to 40.
    part.bands.Changed(changed.Moved(-offsetY));
  } else {
    // Only the rows that differ from what the part shows go out.
    part.bands.Changed(RowsDiffering(part, pixels, width, height, offsetX, offsetY));
  }
  if (part.committed && !part.bands.DamagePending()) {  // it shows this picture already
    PartSight sight;
    sight.shown = true;
    sight.callbackPending = part.frameCallback != nullptr;
    sight.askedAt = part.frameAskedAt;
    // With an unchanged picture no commit would follow, and so no callback to show whether the
    // surface is still seen. When a probe is due, an empty commit carries the callback alone.
    if (SightProbeDue(sight, Now())) {
      AskForFrame(part);
      wl_surface_commit(part.surface);
    }
    return;
  }
  // Behind a compositor that reads nothing, frames are left out, not queued without end.
  if (connection.flushBlocked) Flush();
  if (connection.flushBlocked) return;
  const int index = drawnInto >= 0 ? drawnInto : FreeBuffer(part, true);
  if (index < 0 || part.buffers[index].busy) return;  // the changes wait for the next frame
  WaylandBuffer& buffer = part.buffers[index];
  // Taken after the last early return, since taking clears the record. It is taken even when the
  // layer drew into this buffer itself, where nothing needs copying but the buffer must no longer
  // count as lacking those rows.
  const RowBand lacking = part.bands.TakeLacking(index);
  if (drawnInto < 0) PutLacking(part, buffer, lacking, pixels, width, height, offsetX, offsetY);
  Commit(part, index, part.bands.TakeDamage());
}

// Splits the lacking band into black above, black below, and a middle of black, picture, black.
// Together these cover each lacking pixel, so nothing old is left in the buffer.
void WaylandBackend::Impl::PutLacking(OutputSurface& part, WaylandBuffer& buffer, RowBand lacking,
                                      const std::uint32_t* pixels, int width, int height,
                                      int offsetX, int offsetY) {
  // The lacking rows as the picture stands: the picture where it covers them, black around it.
  auto* target = reinterpret_cast<std::uint32_t*>(buffer.pixels);
  const auto put = [&](int x, int y, int columns, int rows, const std::uint32_t* source) {
    if (columns <= 0 || rows <= 0) return;
    PutUpright(part.bufferTransform, target, part.bufferWidth, part.bufferHeight,
               PixelRect{x, y, columns, rows}, source, static_cast<std::size_t>(width));
  };
  const int firstColumn = std::clamp(-offsetX, 0, part.uprightWidth);
  const int endColumn = std::clamp(width - offsetX, firstColumn, part.uprightWidth);
  // For lacking rows 100 to 400 and a picture 100 rows high that starts at part row 200,
  // firstShown is 200 and endShown 300: black, picture, black. The max keeps the bounds in order
  // for an empty band, as std::clamp is undefined when they are reversed.
  const int firstShown = std::clamp(-offsetY, lacking.first, std::max(lacking.end, lacking.first));
  const int endShown = std::clamp(height - offsetY, firstShown, std::max(lacking.end, firstShown));
  put(0, lacking.first, part.uprightWidth, firstShown - lacking.first, nullptr);
  put(0, endShown, part.uprightWidth, lacking.end - endShown, nullptr);
  if (endColumn > firstColumn) {
    put(0, firstShown, firstColumn, endShown - firstShown, nullptr);
    put(firstColumn, firstShown, endColumn - firstColumn, endShown - firstShown,
        pixels + static_cast<std::size_t>(firstShown + offsetY) * width + (firstColumn + offsetX));
    put(endColumn, firstShown, part.uprightWidth - endColumn, endShown - firstShown, nullptr);
  } else {
    put(0, firstShown, part.uprightWidth, endShown - firstShown, nullptr);
  }
}

// The one place where a drawn picture is sent. The buffer must be free and hold the complete
// picture, because the compositor may read any of it and not just the damage.
void WaylandBackend::Impl::Commit(OutputSurface& part, int index, RowBand damage) {
  WaylandBuffer& buffer = part.buffers[index];
  if (!part.committed) damage = RowBand{0, part.uprightHeight};
  // Damage is counted in upright rows, but damage_buffer wants buffer coordinates: on a
  // quarter-turned output a band of rows becomes a band of columns.
  const PixelRect damaged =
      BufferRectOf(part.bufferTransform, part.bufferWidth, part.bufferHeight,
                   PixelRect{0, damage.first, part.uprightWidth, damage.end - damage.first});
  wl_surface_attach(part.surface, buffer.buffer, 0, 0);
  wl_surface_damage_buffer(part.surface, damaged.x, damaged.y, damaged.width, damaged.height);
  AskForFrame(part);
  wl_surface_commit(part.surface);
  // From here until OnRelease the compositor may read the memory, so nothing may write to it.
  buffer.busy = true;
  // RowsDiffering compares the next picture with this buffer.
  part.shown = index;
  part.committed = true;
}

// The caller vouches for the band: rows outside it are not compared, so a change left out of it
// does not reach the screen. ShowSurface is the call for when the changed rows are not known.
void WaylandBackend::ShowSurfaceRows(SurfaceId id, const std::uint32_t* pixels, int width,
                                     int height, int firstRow, int endRow) {
  Impl& w = *impl_;
  Impl::Surface* surface = w.Find(id);
  if (surface == nullptr || pixels == nullptr || width <= 0 || height <= 0) return;
  const RowBand changed = RowBand{firstRow, endRow}.Within(height);
  for (auto& part : surface->parts) {
    w.ShowOnPart(*surface, *part, pixels, width, height, changed, true);
  }
  // Comes after all parts are shown. Until then the layer may still need its former memory to
  // bring stale rows over from.
  w.ReleaseDrawnBefore(*surface);
  ++w.frames.framesShown;
  w.Flush();
}

void WaylandBackend::ShowSurface(SurfaceId id, const std::uint32_t* pixels, int width, int height) {
  Impl& w = *impl_;
  Impl::Surface* surface = w.Find(id);
  if (surface == nullptr || pixels == nullptr || width <= 0 || height <= 0) return;
  for (auto& part : surface->parts) {
    // The false tells ShowOnPart to find the changed rows itself by comparing, or to take all of
    // them where comparing is impossible.
    w.ShowOnPart(*surface, *part, pixels, width, height, RowBand{0, height}, false);
  }
  w.ReleaseDrawnBefore(*surface);
  ++w.frames.framesShown;
  w.Flush();
}

// Finds the part whose buffers the layer can draw into directly. Equal widths give equal row
// lengths, and equal origins and no transform put each picture pixel at the same place in the
// buffer. Otherwise the picture has to be copied.
OutputSurface* WaylandBackend::Impl::PartShowingWhole(Surface& surface) {
  if (surface.parts.size() != 1) return nullptr;
  OutputSurface& part = *surface.parts.front();
  const bool whole = !part.closed && part.configured && part.mapping != nullptr &&
                     part.bufferTransform == OutputTransform::Normal &&
                     part.bufferWidth == surface.surfaceSpec.width &&
                     part.bufferHeight == surface.surfaceSpec.height &&
                     part.originX == surface.screenX && part.originY == surface.screenY;
  return whole ? &part : nullptr;
}

// Makes `pixels` the surface's drawing memory and reports the former memory with the rows to bring
// over from it. The former memory is not freed here, since the layer has yet to read it.
DrawingMemory WaylandBackend::Impl::MoveDrawing(Surface& surface, std::uint32_t* pixels,
                                                RowBand stale) {
  DrawingMemory moved;
  moved.pixels = pixels;
  moved.current = surface.drawing;
  moved.stale[0] = stale;
  surface.drawing = pixels;
  return moved;
}

void WaylandBackend::Impl::ReleaseDrawnBefore(Surface& surface) {
  auto& retired = surface.retired;
  retired.erase(std::remove_if(
                    retired.begin(), retired.end(),
                    [&](const RetiredMapping& mapping) { return !mapping.Holds(surface.drawing); }),
                retired.end());
  if (!surface.own.empty() && surface.drawing != surface.own.data()) {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity:
    // 8294400 bytes for a picture of 1920 by 1080.
    std::vector<std::uint32_t>().swap(surface.own);
  }
}

// Lends the surface's first drawing memory; later changes go through BeginDrawing, so a surface
// that already has some gets null. The size must be the surface's own, as the layer will write
// width * height pixels.
std::uint32_t* WaylandBackend::LendSurfaceMemory(SurfaceId id, int width, int height) {
  Impl::Surface* surface = impl_->Find(id);
  if (surface == nullptr || surface->kind == WaylandSurfaceKind::HostWindow ||
      width != surface->surfaceSpec.width || height != surface->surfaceSpec.height ||
      surface->drawing != nullptr) {
    return nullptr;
  }
  if (OutputSurface* whole = impl_->PartShowingWhole(*surface)) {
    // No wait here, because our own memory serves just as well for the start.
    const int index = impl_->FreeBuffer(*whole, false);
    if (index >= 0) {
      surface->drawing = reinterpret_cast<std::uint32_t*>(whole->buffers[index].pixels);
      return surface->drawing;
    }
  }
  // Memory of our own until a buffer can take the picture.
  try {
    surface->own.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  surface->drawing = surface->own.data();
  return surface->drawing;
}

// Empty DrawingMemory tells the layer to go on in the memory it has, which is also the answer when
// no other can be had.
DrawingMemory WaylandBackend::BeginDrawing(SurfaceId id) {
  // The next frame goes into a buffer that the compositor has given back: wait for one here,
  // while the layer has not started drawing, rather than in the middle of showing.
  Impl& w = *impl_;
  Impl::Surface* surface = w.Find(id);
  if (surface == nullptr || surface->drawing == nullptr) return DrawingMemory{};
  OutputSurface* whole = w.PartShowingWhole(*surface);
  const int drawnBuffer = whole != nullptr ? BufferAt(*whole, surface->drawing) : -1;
  DrawnInto drawn = DrawnInto::Own;
  if (drawnBuffer >= 0) {
    drawn = DrawnInto::Buffer;
  } else if (surface->drawing != surface->own.data() || surface->own.empty()) {
    // Neither our own memory nor a buffer of a part that shows the whole picture, such as a
    // mapping kept by FreeBuffers after a resize.
    drawn = DrawnInto::Retired;
  }
  const bool drawnBusy = drawnBuffer >= 0 && whole->buffers[drawnBuffer].busy;
  int freeBuffer = -1;
  if (whole == nullptr) {
    // The picture will be copied in ShowOnPart, which needs a free buffer for each part. The index
    // is not kept, as only the waiting matters here.
    for (auto& part : surface->parts) w.FreeBuffer(*part, true);
  } else if (drawn != DrawnInto::Buffer || drawnBusy) {
    freeBuffer = w.FreeBuffer(*whole, true);
  }
  const RowBand all{0, surface->surfaceSpec.height};
  switch (ChooseDrawing(whole != nullptr, drawn, drawnBusy, freeBuffer >= 0)) {
    case DrawNext::Same:
      return DrawingMemory{};
    case DrawNext::Buffer:
      // If the last picture is in the part's other buffer, the bands know which rows this one
      // lacks; from any other memory all rows are stale. Lacking only reads the record, which
      // ShowOnPart takes later.
      return w.MoveDrawing(*surface,
                           reinterpret_cast<std::uint32_t*>(whole->buffers[freeBuffer].pixels),
                           drawnBuffer >= 0 ? whole->bands.Lacking(freeBuffer) : all);
    case DrawNext::Own:
      break;
  }
  try {
    // The contents need no clearing, since all rows are handed over as stale.
    surface->own.resize(static_cast<std::size_t>(surface->surfaceSpec.width) *
                        static_cast<std::size_t>(surface->surfaceSpec.height));
  } catch (const std::bad_alloc&) {
    // surface->drawing has not been changed yet, so the layer's present memory stays in use.
    return DrawingMemory{};
  }
  return w.MoveDrawing(*surface, surface->own.data(), all);
}

}  // namespace layer
