/* A test tool: KWin's screenshot service as a hostile or broken KWin might answer it. It owns
 * org.kde.KWin on the session bus and answers every CaptureScreen on /org/kde/KWin/ScreenShot2
 * with the description given (raw pixels of WIDTH x HEIGHT, rows STRIDE bytes apart, in QImage
 * format FORMAT), then writes BYTES bytes of a grey picture into the caller's pipe. Prints "ready"
 * once it owns the name; runs until killed.
 *   fake_kwin_screenshot WIDTH HEIGHT STRIDE FORMAT BYTES */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

static uint32_t width, height, stride;
static int32_t format;
static unsigned long long bytes;

static void write_pixels(int pipe) {
  static uint8_t grey[65536];
  memset(grey, 0x80, sizeof grey);
  unsigned long long left = bytes;
  while (left > 0) {
    const size_t piece = left < sizeof grey ? (size_t)left : sizeof grey;
    const ssize_t written = write(pipe, grey, piece);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return; /* the reader has gone: it took what it wanted */
    left -= (unsigned long long)written;
  }
}

static int capture_screen(sd_bus_message* call, void* data, sd_bus_error* error) {
  (void)data;
  (void)error;
  const char* name = NULL;
  int pipe = -1;
  int result = sd_bus_message_read(call, "s", &name);
  if (result >= 0) result = sd_bus_message_skip(call, "a{sv}");
  if (result >= 0) result = sd_bus_message_read(call, "h", &pipe);
  if (result < 0) return result;
  const int own = dup(pipe);
  sd_bus_message* reply = NULL;
  result = sd_bus_message_new_method_return(call, &reply);
  if (result >= 0) {
    result = sd_bus_message_append(reply, "a{sv}", 7, "type", "s", "raw", "width", "u", width,
                                   "height", "u", height, "stride", "u", stride, "format", "i",
                                   format, "scale", "d", 1.0, "screen", "s", name);
  }
  if (result >= 0) result = sd_bus_send(NULL, reply, NULL);
  sd_bus_message_unref(reply);
  if (result >= 0) {
    sd_bus_flush(sd_bus_message_get_bus(call));
    write_pixels(own);
  }
  close(own);
  return result < 0 ? result : 1;
}

static const sd_bus_vtable screenshot_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("CaptureScreen", "sa{sv}h", "a{sv}", capture_screen, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s WIDTH HEIGHT STRIDE FORMAT BYTES\n", argv[0]);
    return 2;
  }
  width = (uint32_t)strtoul(argv[1], NULL, 10);
  height = (uint32_t)strtoul(argv[2], NULL, 10);
  stride = (uint32_t)strtoul(argv[3], NULL, 10);
  format = (int32_t)strtol(argv[4], NULL, 10);
  bytes = strtoull(argv[5], NULL, 10);
  signal(SIGPIPE, SIG_IGN);
  sd_bus* bus = NULL;
  sd_bus_slot* slot = NULL;
  if (sd_bus_open_user(&bus) < 0 ||
      sd_bus_add_object_vtable(bus, &slot, "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                               screenshot_vtable, NULL) < 0 ||
      sd_bus_request_name(bus, "org.kde.KWin", 0) < 0) {
    fprintf(stderr, "%s: cannot serve org.kde.KWin on the session bus\n", argv[0]);
    return 1;
  }
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    const int processed = sd_bus_process(bus, NULL);
    if (processed < 0) break;
    if (processed > 0) continue;
    if (sd_bus_wait(bus, UINT64_MAX) < 0) break;
  }
  sd_bus_slot_unref(slot);
  sd_bus_flush_close_unref(bus);
  return 1;
}
