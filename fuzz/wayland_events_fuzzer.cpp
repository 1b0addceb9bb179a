// Fuzz target: the Wayland backend's event handlers, fed by a compositor in a thread of the
// target that speaks the wire protocol over a socket pair. It offers one output, a seat with a
// keyboard and a pointer, the layer shell and shared memory; the input gives the output's mode
// and scale and the first configure, then a script of events: output descriptions, keymaps (any
// text, any declared size), keyboard and pointer events of any values, wheel storms and new
// configures. Whatever comes, the backend opens or refuses with a line, takes every key press
// that was sent as a KeyDown, and closes; the sanitizers watch the arithmetic and the memory.
#include <poll.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/layer/wayland/wayland_backend.h"

namespace {

// Five words of four bytes each, the fields of Setup: 5 * 4 = 20. A shorter input is turned away
// before a socket or a thread is made.
constexpr std::size_t kHeaderBytes = 20;
// A wheel storm counts as one operation here, so the number of messages sent can be far above 256.
constexpr std::size_t kMostOperations = 256;
// Bounds the keymap's text; the size declared for it is drawn apart from it, from 0 to 2 * 8192 -
// 1 = 16383.
constexpr std::size_t kMostKeymapBytes = 8192;

// The input, read from its start; zeros once it is used up.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Least significant byte first: 01 02 00 00 gives 0x0201, or 513. A word cut off by the input's
  // end is filled up with zeros.
  std::uint32_t Word() {
    std::uint32_t word = 0;
    for (int index = 0; index < 4; ++index) word |= std::uint32_t{Byte()} << (8 * index);
    return word;
  }
  // One byte picks the length as a share of `most`: with `most` 32, a byte of 255 asks for 32
  // bytes and 128 for 128 * 32 / 255 = 16.
  std::string Bytes(std::size_t most) {
    const std::size_t length = std::min<std::size_t>(Byte() * most / 255, size_ - at_);
    std::string bytes(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return bytes;
  }
  bool Done() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A message of the wire protocol: the target's id, the opcode, the arguments.
class Message {
 public:
  // Signed integers, fixed-point numbers and object ids are also one word on the wire, so they all
  // go through here. Returning the message lets a whole event be built in one chain.
  Message& Uint(std::uint32_t value) {
    for (int index = 0; index < 4; ++index)
      body_.push_back(static_cast<char>(value >> (8 * index)));
    return *this;
  }
  Message& String(const std::string& text) {
    // A string of the wire ends with its NUL; one inside ends it early, as libwayland reads it.
    std::string bytes = text.substr(0, text.find('\0'));
    // The length counts the NUL but not the padding: "Fuzz" is sent as length 5 and eight bytes,
    // and an empty string as length 1 and four bytes.
    Uint(static_cast<std::uint32_t>(bytes.size() + 1));
    bytes.push_back('\0');
    while (bytes.size() % 4 != 0) bytes.push_back('\0');
    body_ += bytes;
    return *this;
  }
  // The length leaves the padding out, so five bytes go as length 5 and eight bytes. Padding by
  // the size of the whole body works because every argument before this one ended on a multiple of
  // four.
  Message& Array(const std::string& bytes) {
    Uint(static_cast<std::uint32_t>(bytes.size()));
    body_ += bytes;
    while (body_.size() % 4 != 0) body_.push_back('\0');
    return *this;
  }
  std::string Bytes(std::uint32_t target, std::uint16_t opcode) const {
    Message header;
    // The second header word holds the size in its upper half, these eight bytes included, and the
    // opcode in its lower half. A body of two words with opcode 2 gives 16 << 16 | 2 = 0x00100002.
    header.Uint(target).Uint(static_cast<std::uint32_t>(8 + body_.size()) << 16 | opcode);
    return header.body_ + body_;
  }

 private:
  std::string body_;
};

struct Setup {
  std::int32_t modeWidth, modeHeight, scale;
  std::uint32_t configureWidth, configureHeight;
};

// The compositor: answers what the backend waits for, and sends the script when asked.
class Compositor {
 public:
  // Borrows the socket and the script. The header's words are read before the serving thread
  // starts; from then on that thread alone reads the script, so the Reader needs no lock.
  Compositor(int socket, const Setup& setup, Reader& script)
      : socket_(socket), setup_(setup), script_(script) {}

  // Runs on the serving thread until Stop is called or the backend's end closes. The wait of 5 ms
  // bounds how long a set flag goes unnoticed when no request arrives.
  void Serve() {
    while (!stop_) {
      if (scriptWanted_ && !scriptSent_) SendScript();
      pollfd watched = {socket_, POLLIN, 0};
      if (poll(&watched, 1, 5) <= 0) continue;
      if (!ReadRequests()) return;
    }
  }
  void WantScript() { scriptWanted_ = true; }
  // Once this is true PressesSent no longer changes, because SendScript sets the flag after its
  // last event.
  bool ScriptSent() const { return scriptSent_; }
  int PressesSent() const { return presses_; }
  void Stop() { stop_ = true; }

 private:
  // With a file, the descriptor travels as ancillary data of the same sendmsg call. The receiver
  // gets a descriptor of its own, so the caller still has to close `file`.
  void Send(std::uint32_t target, std::uint16_t opcode, const Message& message, int file = -1) {
    const std::string bytes = message.Bytes(target, opcode);
    iovec piece = {const_cast<char*>(bytes.data()), bytes.size()};
    msghdr header{};
    header.msg_iov = &piece;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    if (file >= 0) {
      header.msg_control = control;
      header.msg_controllen = sizeof control;
      cmsghdr* carried = CMSG_FIRSTHDR(&header);
      carried->cmsg_level = SOL_SOCKET;
      carried->cmsg_type = SCM_RIGHTS;
      carried->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(carried), &file, sizeof file);
    }
    // MSG_NOSIGNAL turns a write to an end the backend has closed into an error instead of a
    // SIGPIPE that would kill the fuzzer. Errors other than EINTR are dropped; ReadRequests
    // notices the closed end.
    while (sendmsg(socket_, &header, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
  }

  bool ReadRequests() {
    char buffer[65536];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 28)];
    iovec piece = {buffer, sizeof buffer};
    msghdr header{};
    header.msg_iov = &piece;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(socket_, &header, MSG_CMSG_CLOEXEC);
    // Zero means that the backend closed its end; either that or an error ends Serve.
    if (got <= 0) return false;
    for (cmsghdr* carried = CMSG_FIRSTHDR(&header); carried != nullptr;
         carried = CMSG_NXTHDR(&header, carried)) {
      if (carried->cmsg_level != SOL_SOCKET || carried->cmsg_type != SCM_RIGHTS) continue;
      // cmsg_len counts the control header too, so CMSG_LEN(0) is taken off first: two descriptors
      // leave 8 bytes, 8 / 4 = 2.
      const std::size_t count = (carried->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t index = 0; index < count; ++index) {
        int file = -1;
        std::memcpy(&file, CMSG_DATA(carried) + index * sizeof(int), sizeof file);
        close(file);  // shared memory that nobody here reads
      }
    }
    // A stream keeps no message borders, so a read may end inside a request. Of 30 bytes holding
    // requests of 12 and 24, the first is handled and 18 bytes wait here for the next read.
    incoming_.append(buffer, static_cast<std::size_t>(got));
    while (incoming_.size() >= 8) {
      std::uint32_t target = 0, word = 0;
      std::memcpy(&target, incoming_.data(), 4);
      std::memcpy(&word, incoming_.data() + 4, 4);
      const std::size_t size = word >> 16;
      if (size < 8 || incoming_.size() < size) break;
      Request(target, static_cast<std::uint16_t>(word & 0xFFFF), incoming_.substr(8, size - 8));
      incoming_.erase(0, size);
    }
    return true;
  }

  // An argument that the body is too short to hold reads as 0, so Request can look at the first
  // word of a request that has none.
  static std::uint32_t WordAt(const std::string& body, std::size_t at) {
    std::uint32_t word = 0;
    if (at + 4 <= body.size()) std::memcpy(&word, body.data() + at, 4);
    return word;
  }

  // Picks the answer by the interface recorded for the target and the opcode; requests not named
  // here are ignored. Entries of objects_ are never removed: only callbacks are reported deleted,
  // and they are not recorded, so libwayland does not reuse a recorded id.
  void Request(std::uint32_t target, std::uint16_t opcode, const std::string& body) {
    const std::string interface = objects_.count(target) != 0 ? objects_[target] : "";
    const std::uint32_t made = WordAt(body, 0);
    if (interface == "wl_display" && opcode == 0) {  // sync
      // The callback's done event, then the display's delete_id, which frees the id for reuse. A
      // roundtrip in the client waits for this done.
      Send(made, 0, Message().Uint(++serial_));
      Send(1, 1, Message().Uint(made));
    } else if (interface == "wl_display" && opcode == 1) {  // get_registry
      objects_[made] = "wl_registry";
      const char* globals[] = {"wl_compositor", "wl_shm",    "wl_seat",
                               "xdg_wm_base",   "wl_output", "zwlr_layer_shell_v1"};
      // Matched to `globals` by position. The versions decide which events may be sent: wl_seat at
      // 5 allows the pointer's frame and discrete steps, and wl_output at 4 its name.
      const std::uint32_t versions[] = {4, 1, 5, 2, 4, 4};
      for (std::uint32_t name = 0; name < 6; ++name) {
        Send(made, 0, Message().Uint(name + 1).String(globals[name]).Uint(versions[name]));
      }
    } else if (interface == "wl_registry" && opcode == 0) {
      Bind(body);
    } else if (interface == "wl_compositor" && opcode == 0) {
      objects_[made] = "wl_surface";
    } else if (interface == "wl_shm" && opcode == 0) {
      objects_[made] = "wl_shm_pool";
    } else if (interface == "wl_seat" && opcode == 0) {
      pointer_ = made;
    } else if (interface == "wl_seat" && opcode == 1) {
      keyboard_ = made;
    } else if (interface == "zwlr_layer_shell_v1" && opcode == 0) {
      objects_[made] = "zwlr_layer_surface_v1";
      layerSurface_ = made;
      // The new object's id comes first in the body and the wl_surface's id second, at byte 4.
      surface_ = WordAt(body, 4);
    } else if (interface == "wl_surface" && opcode == 3) {  // frame
      // Answered at once, with time 0, so a backend that paces its drawing by frame callbacks is
      // not held up.
      Send(made, 0, Message().Uint(0));
      Send(1, 1, Message().Uint(made));
    } else if (interface == "wl_surface" && opcode == 6 && target == surface_ && !configured_) {
      configured_ = true;
      Send(layerSurface_, 0,
           Message().Uint(++serial_).Uint(setup_.configureWidth).Uint(setup_.configureHeight));
    }
  }

  void Bind(const std::string& body) {
    const std::uint32_t length = WordAt(body, 4);
    // Offset of the version, after the global's name, the string's length and the padded string.
    // For "wl_shm" the length is 7, padded to 8, so the version is at 16 and the new id at 20.
    const std::size_t at = 8 + (length + 3) / 4 * 4;
    if (length == 0 || at + 8 > body.size()) return;
    const std::string interface = body.substr(8, length - 1);
    const std::uint32_t made = WordAt(body, at + 4);
    objects_[made] = interface;
    if (interface == "wl_shm") {
      Send(made, 0, Message().Uint(0));
      Send(made, 0, Message().Uint(1));
    } else if (interface == "wl_seat") {
      Send(made, 0, Message().Uint(3));  // a pointer and a keyboard
    } else if (interface == "wl_output") {
      output_ = made;
      Send(made, 0,
           Message()
               .Uint(0)
               .Uint(0)
               .Uint(300)
               .Uint(200)
               .Uint(0)
               .String("Fuzz")
               .String("Output")
               .Uint(0));
      // Flags 3 mark the mode as both current and preferred; the refresh rate is in millihertz, so
      // 60000 is 60 Hz.
      Send(made, 1,
           Message()
               .Uint(3)
               .Uint(static_cast<std::uint32_t>(setup_.modeWidth))
               .Uint(static_cast<std::uint32_t>(setup_.modeHeight))
               .Uint(60000));
      Send(made, 3, Message().Uint(static_cast<std::uint32_t>(setup_.scale)));
      Send(made, 4, Message().String("FUZZ-1"));
      // Done goes last: it tells the client that the properties sent before it form one complete
      // description.
      Send(made, 2, Message());
    }
  }

  // The file holds only `text`, while the event announces `declared` bytes, which may be fewer or
  // more. When the file cannot be made or written, no event is sent.
  void SendKeymap(std::uint32_t format, std::uint32_t declared, const std::string& text) {
    const int file = memfd_create("fuzz-keymap", MFD_CLOEXEC);
    if (file < 0) return;
    if (!text.empty() && write(file, text.data(), text.size()) < 0) {
      close(file);
      return;
    }
    Send(keyboard_, 0, Message().Uint(format).Uint(declared), file);
    close(file);
  }

  void SendScript() {
    // The surface, keyboard and pointer exist once the backend asks for the script.
    const std::uint32_t surface = surface_;
    // Also stops when the input runs out; an operation begun with the last bytes takes zeros for
    // the rest.
    for (std::size_t done = 0; done < kMostOperations && !script_.Done(); ++done) {
      const std::uint8_t operation = script_.Byte() % 16;
      switch (operation) {
        case 0:
          Send(output_, 0,
               Message()
                   .Uint(script_.Word())
                   .Uint(script_.Word())
                   .Uint(0)
                   .Uint(0)
                   .Uint(0)
                   .String(script_.Bytes(32))
                   .String("")
                   .Uint(script_.Byte() % 9));
          break;
        case 1:
          Send(
              output_, 1,
              Message().Uint(script_.Byte() % 4).Uint(script_.Word()).Uint(script_.Word()).Uint(0));
          break;
        case 2:
          Send(output_, 3, Message().Uint(script_.Word()));
          break;
        case 3:
          Send(output_, 2, Message());
          break;
        case 4: {
          const std::uint32_t format = script_.Byte() % 2;
          const std::uint32_t declared = script_.Word() % (2 * kMostKeymapBytes);
          SendKeymap(format, declared, script_.Bytes(kMostKeymapBytes));
          break;
        }
        case 5:
          // The length need not be a multiple of four, so the list of held keys can end in part of
          // a key.
          Send(keyboard_, 1, Message().Uint(++serial_).Uint(surface).Array(script_.Bytes(16)));
          break;
        case 6:
          Send(keyboard_, 2, Message().Uint(++serial_).Uint(surface));
          break;
        case 7: {
          const std::uint32_t key = script_.Word(), state = script_.Byte() % 3;
          // Only state 1 is a press. States 0 and 2 are sent but not counted, and the main
          // thread's loop must come to exactly this count of KeyDown events.
          if (state == 1) ++presses_;
          Send(keyboard_, 3, Message().Uint(++serial_).Uint(0).Uint(key).Uint(state));
          break;
        }
        case 8:
          Send(keyboard_, 4,
               Message()
                   .Uint(++serial_)
                   .Uint(script_.Word())
                   .Uint(script_.Word())
                   .Uint(script_.Word())
                   .Uint(script_.Word()));
          break;
        case 9:
          Send(pointer_, 0,
               Message().Uint(++serial_).Uint(surface).Uint(script_.Word()).Uint(script_.Word()));
          break;
        case 10:
          Send(pointer_, 2, Message().Uint(0).Uint(script_.Word()).Uint(script_.Word()));
          break;
        case 11:
          Send(pointer_, 3,
               Message()
                   .Uint(++serial_)
                   .Uint(0)
                   .Uint(0x110 + script_.Byte() % 12)
                   .Uint(script_.Byte() % 2));
          break;
        case 12: {
          // A storm: one axis's step and distance, many times over, then a frame.
          const std::uint32_t axis = script_.Byte() % 3, steps = script_.Word(),
                              value = script_.Word();
          // From 1 to 1 + 255 * 4 = 1021 rounds. Repeating one large step drives any running sum
          // up: two steps of 0x7FFFFFFF already exceed a signed 32-bit total.
          const int times = 1 + script_.Byte() * 4;
          for (int time = 0; time < times; ++time) {
            Send(pointer_, 8, Message().Uint(axis).Uint(steps));
            Send(pointer_, 4, Message().Uint(0).Uint(axis).Uint(value));
          }
          Send(pointer_, 5, Message());
          break;
        }
        case 13:
          Send(pointer_, 5, Message());
          break;
        case 14:
          Send(pointer_, 1, Message().Uint(++serial_).Uint(surface));
          break;
        default:
          Send(layerSurface_, 0,
               Message().Uint(++serial_).Uint(script_.Word()).Uint(script_.Word()));
          break;
      }
    }
    // Set last, so that a thread that sees it true also sees the final count of presses.
    scriptSent_ = true;
  }

  int socket_;
  Setup setup_;
  Reader& script_;
  // Id 1 is the display from the start of every Wayland connection; other ids enter as the backend
  // makes objects.
  std::map<std::uint32_t, std::string> objects_{{1, "wl_display"}};
  std::string incoming_;
  std::uint32_t serial_ = 100;
  std::uint32_t output_ = 0, keyboard_ = 0, pointer_ = 0, surface_ = 0, layerSurface_ = 0;
  bool configured_ = false;
  // These flags and the press count are what both threads touch while the compositor serves; the
  // other changing members belong to the serving thread.
  std::atomic<bool> stop_{false}, scriptWanted_{false}, scriptSent_{false};
  std::atomic<int> presses_{0};
};

}  // namespace

// libxkbcommon 1.5 leaks what its parser made of some broken keymaps, as a program of a few lines
// that only compiles such a text shows: its leaks are not the backend's.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer looks this function up by its name. The pattern matches a leak when a frame of
  // its allocation stack lies in that library.
  return "leak:libxkbcommon.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  Reader reader(data, size);
  Setup setup{};
  // Any bit pattern is passed on, so 0xFFFFFFFF becomes a width of -1.
  setup.modeWidth = static_cast<std::int32_t>(reader.Word());
  setup.modeHeight = static_cast<std::int32_t>(reader.Word());
  setup.scale = static_cast<std::int32_t>(reader.Word());
  setup.configureWidth = reader.Word();
  setup.configureHeight = reader.Word();

  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::abort();
  Compositor compositor(ends[1], setup, reader);
  // Has to run before Open is called, since Open waits for answers that only this thread sends.
  std::thread serving([&compositor] { compositor.Serve(); });
  // libwayland takes the connection from WAYLAND_SOCKET, and forgets the variable.
  setenv("WAYLAND_SOCKET", std::to_string(ends[0]).c_str(), 1);

  layer::WaylandOpenFailure failure = layer::WaylandOpenFailure::None;
  std::string error;
  layer::WaylandNeeds needs;
  needs.layerShell = true;
  auto backend = layer::WaylandBackend::Open({"zorvan", "Zorvan"}, needs, failure, error);
  if (backend == nullptr) {
    // A refusal is one line, with its reason.
    if (failure == layer::WaylandOpenFailure::None || error.empty() ||
        error.find('\n') != std::string::npos) {
      std::abort();
    }
  } else if (backend->ScreenWidth() > 0 && backend->ScreenHeight() > 0) {
    layer::SurfaceSpec surfaceSpec;
    surfaceSpec.width = backend->ScreenWidth();
    surfaceSpec.height = backend->ScreenHeight();
    surfaceSpec.topmost = true;
    surfaceSpec.className = "ZorvanFuzz";
    const layer::SurfaceId surface = backend->CreateSurface(surfaceSpec);
    // Asked for only after CreateSurface, because the script's events name the layer surface and
    // its wl_surface.
    compositor.WantScript();
    // Every press that was sent comes as a KeyDown: a run that waits for one in vain is lost
    // input, which libFuzzer's time-out reports.
    int presses = 0;
    layer::Event event;
    // ScriptSent is tested first, so the count compared after it is final. A script without
    // presses ends the loop as soon as it is sent, and events still queued are left for the
    // closing backend.
    while (surface != 0 && !(compositor.ScriptSent() && presses == compositor.PressesSent())) {
      // The deadline of 10 ms brings the loop back to its test even when no event arrives.
      if (backend->WaitEvent(backend->NowMilliseconds() + 10, event) &&
          event.kind == layer::EventKind::KeyDown) {
        ++presses;
      }
    }
  }
  // Closing the backend first ends its side of the connection while the compositor still serves.
  // The compositor's socket is closed only after the join, because the thread polls it until then.
  backend.reset();
  compositor.Stop();
  serving.join();
  close(ends[1]);
  return 0;
}
