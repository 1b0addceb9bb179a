/* A test tool: one output's picture through KWin's org.kde.KWin.ScreenShot2 (CaptureScreen,
 * native resolution), written as a binary PPM. Prints the D-Bus error's name and ends with 1
 * when KWin refuses or fails. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

/* Passes KWin the write end of a pipe along with the output's name, takes width, height and stride
   from the reply's dictionary, then drains the read end and writes the pixels out as RGB. The
   reply has to come first, because the buffer is sized from stride times height. The picture is
   accepted only if the pipe delivered exactly that many bytes. */
int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s OUTPUT FILE.ppm\n", argv[0]);
    return 2;
  }
  sd_bus* bus = NULL;
  if (sd_bus_open_user(&bus) < 0) {
    fprintf(stderr, "%s: no session bus\n", argv[0]);
    return 1;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return 1;
  sd_bus_message *call = NULL, *reply = NULL;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message_new_method_call(bus, &call, "org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                 "org.kde.KWin.ScreenShot2", "CaptureScreen");
  sd_bus_message_append(call, "sa{sv}h", argv[1], 1, "native-resolution", "b", 1, ends[1]);
  const int called = sd_bus_call(bus, call, 20000000, &error, &reply);
  sd_bus_message_unref(call);
  /* The message, released above, held its own duplicate of this descriptor. While this process
     kept the write end open, the read loop below would never see the end of the data. */
  close(ends[1]);
  if (called < 0) {
    printf("%s\n", error.name != NULL ? error.name : strerror(-called));
    return 1;
  }
  uint32_t width = 0, height = 0, stride = 0;
  sd_bus_message_enter_container(reply, 'a', "{sv}");
  while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
    const char *key = NULL, *contents = NULL;
    sd_bus_message_read(reply, "s", &key);
    sd_bus_message_peek_type(reply, NULL, &contents);
    uint32_t* target = strcmp(key, "width") == 0    ? &width
                       : strcmp(key, "height") == 0 ? &height
                       : strcmp(key, "stride") == 0 ? &stride
                                                    : NULL;
    /* A value of another type, or under another key, is skipped whole, so that the entry is used
       up and its container can be left. */
    if (target != NULL && strcmp(contents, "u") == 0) {
      sd_bus_message_read(reply, "v", "u", target);
    } else {
      sd_bus_message_skip(reply, "v");
    }
    sd_bus_message_exit_container(reply);
  }
  const size_t bytes = (size_t)stride * height;
  /* The spare byte lets a surplus show: one byte too many makes filled differ from bytes. */
  uint8_t* pixels = malloc(bytes + 1);
  size_t filled = 0;
  ssize_t got;
  while (pixels != NULL && (got = read(ends[0], pixels + filled, bytes + 1 - filled)) > 0) {
    filled += (size_t)got;
  }
  if (width == 0 || filled != bytes) {
    fprintf(stderr, "%s: %zu bytes of %ux%u (stride %u)\n", argv[0], filled, width, height, stride);
    return 1;
  }
  FILE* file = fopen(argv[2], "wb");
  if (file == NULL) return 1;
  fprintf(file, "P6\n%u %u\n255\n", width, height);
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t column = 0; column < width; ++column) {
      /* Rows lie stride bytes apart, which may exceed width * 4: with stride 1344, column 2 of row
         1 starts at 1344 + 8 = 1352. */
      const uint8_t* pixel = pixels + (size_t)row * stride + (size_t)column * 4;
      const uint8_t rgb[3] = {pixel[2], pixel[1], pixel[0]};
      fwrite(rgb, 1, 3, file);
    }
  }
  const int written = fclose(file) == 0;
  free(pixels);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return written ? 0 : 1;
}
