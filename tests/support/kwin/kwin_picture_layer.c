/* A test tool: shows a binary PPM picture of the whole layout on a background layer surface over
 * every output, each output its part at its place (xdg-output), until it is ended. Prints
 * "shown" once every output has its picture committed and the compositor has answered. */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-output-unstable-v1-client-protocol.h"
/* Cuts a picture into one part per output and shows each on its own background surface. Control
   runs through Wayland callbacks that fill the file's static variables: the first roundtrip binds
   the globals, the second brings the output positions, and only then are the surfaces made.
   Drawing waits for each surface's configure event, handled in main's dispatch loop. The macro
   renames the identifier namespace, a C++ keyword, while the protocol header is read. */
#define namespace surface_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

/* Outputs announced past this count are not bound and get no picture. */
enum { kMaxOutputs = 8 };

struct output {
  struct wl_output* output;
  struct zxdg_output_v1* xdg;
  int x, y;
  struct wl_surface* surface;
  struct zwlr_layer_surface_v1* layer;
  /* Taken from the layer surface's configure event; the size that xdg-output reports is ignored in
     on_size. */
  int width, height;
  /* shown is set once the buffer is committed: it keeps a repeated configure from drawing again,
     and main waits for it on every output. */
  int configured, shown;
};

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct zwlr_layer_shell_v1* shell;
static struct zxdg_output_manager_v1* manager;
static struct output outputs[kMaxOutputs];
static int output_count;
/* Three bytes a pixel, rows from the top without padding, so pixel (x, y) starts at (y *
   picture_width + x) * 3. */
static unsigned char* picture; /* RGB */
static int picture_width, picture_height;

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_compositor_interface.name) == 0) {
    /* Surfaces take their version from the compositor object, and wl_surface_damage_buffer in show
       needs version 4. */
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  } else if (strcmp(interface, wl_shm_interface.name) == 0) {
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  } else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    shell = wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1);
  } else if (strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
    manager = wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 2);
  } else if (strcmp(interface, wl_output_interface.name) == 0 && output_count < kMaxOutputs) {
    outputs[output_count++].output = wl_registry_bind(registry, name, &wl_output_interface, 1);
  }
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static void on_position(void* data, struct zxdg_output_v1* xdg, int32_t x, int32_t y) {
  (void)xdg;
  ((struct output*)data)->x = x;
  ((struct output*)data)->y = y;
}
static void on_size(void* data, struct zxdg_output_v1* xdg, int32_t w, int32_t h) {
  (void)data;
  (void)xdg;
  (void)w;
  (void)h;
}
static void on_done(void* data, struct zxdg_output_v1* xdg) {
  (void)data;
  (void)xdg;
}
static void on_name(void* data, struct zxdg_output_v1* xdg, const char* name) {
  (void)data;
  (void)xdg;
  (void)name;
}
/* The last two events, name and description, share one signature, so on_name serves both. */
static const struct zxdg_output_v1_listener xdg_listener = {on_position, on_size, on_done, on_name,
                                                            on_name};

/* Called from on_configure, since the size is known only then and a layer surface may not get a
   buffer before its first configure is acknowledged. */
static void show(struct output* o) {
  const int stride = o->width * 4;
  const size_t bytes = (size_t)stride * o->height;
  const int file = memfd_create("picture", MFD_CLOEXEC);
  /* A new memfd is empty, so it must grow before the mapping is written; the added bytes are zero. */
  if (file < 0 || ftruncate(file, (off_t)bytes) != 0) exit(1);
  uint8_t* pixels = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  if (pixels == MAP_FAILED) exit(1);
  for (int row = 0; row < o->height; ++row) {
    for (int column = 0; column < o->width; ++column) {
      uint8_t* pixel = pixels + (size_t)row * stride + (size_t)column * 4;
      /* From output to layout coordinates: on an output placed at x = 1920, column 10 shows
         picture column 1930. */
      const int x = o->x + column, y = o->y + row;
      /* Past the picture's right or bottom edge the colour bytes stay zero, which shows as black. */
      if (x < picture_width && y < picture_height) {
        const unsigned char* source = picture + ((size_t)y * picture_width + x) * 3;
        /* XRGB8888 is a little-endian word, so memory holds blue, green, red, while the PPM holds
           red, green, blue. */
        pixel[0] = source[2];
        pixel[1] = source[1];
        pixel[2] = source[0];
      }
      pixel[3] = 255;
    }
  }
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, file, (int32_t)bytes);
  struct wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, o->width, o->height, stride, WL_SHM_FORMAT_XRGB8888);
  /* The buffer keeps the pool's memory alive, and libwayland has duplicated the descriptor for
     sending, so both can go now. */
  wl_shm_pool_destroy(pool);
  close(file);
  wl_surface_attach(o->surface, buffer, 0, 0);
  wl_surface_damage_buffer(o->surface, 0, 0, o->width, o->height);
  wl_surface_commit(o->surface);
  o->shown = 1;
}

static void on_configure(void* data, struct zwlr_layer_surface_v1* layer, uint32_t serial,
                         uint32_t width, uint32_t height) {
  struct output* o = data;
  /* Must come before the commit in show, which is the first to carry a buffer. */
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  o->width = (int)width;
  o->height = (int)height;
  o->configured = 1;
  if (!o->shown) show(o);
}
static void on_closed(void* data, struct zwlr_layer_surface_v1* layer) {
  (void)data;
  (void)layer;
  /* One closed surface ends the whole tool, with success, even if other outputs still show their
     part. */
  exit(0);
}
static const struct zwlr_layer_surface_v1_listener layer_listener = {on_configure, on_closed};

static int read_picture(const char* path) {
  FILE* file = fopen(path, "rb");
  int maximum = 0;
  /* fgetc takes exactly one whitespace byte after the maximum; a blank in the format would also
     swallow leading pixel bytes that happen to equal whitespace. */
  if (file == NULL || fscanf(file, "P6 %d %d %d", &picture_width, &picture_height, &maximum) != 3 ||
      maximum != 255 || fgetc(file) == EOF) {
    return 0;
  }
  const size_t bytes = (size_t)picture_width * picture_height * 3;
  picture = malloc(bytes);
  const int read = picture != NULL && fread(picture, 1, bytes, file) == bytes;
  fclose(file);
  return read;
}

int main(int argc, char** argv) {
  if (argc != 2 || !read_picture(argv[1])) {
    fprintf(stderr, "usage: %s PICTURE.ppm (binary, 8 bits)\n", argv[0]);
    return 2;
  }
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "%s: no compositor\n", argv[0]);
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (compositor == NULL || shm == NULL || shell == NULL || manager == NULL || output_count == 0) {
    fprintf(stderr, "%s: the compositor lacks what it needs\n", argv[0]);
    return 1;
  }
  for (int i = 0; i < output_count; ++i) {
    outputs[i].xdg = zxdg_output_manager_v1_get_xdg_output(manager, outputs[i].output);
    zxdg_output_v1_add_listener(outputs[i].xdg, &xdg_listener, &outputs[i]);
  }
  /* Brings the positions in before any surface is configured, as show reads them to choose its
     part. */
  wl_display_roundtrip(display);
  for (int i = 0; i < output_count; ++i) {
    struct output* o = &outputs[i];
    o->surface = wl_compositor_create_surface(compositor);
    o->layer = zwlr_layer_shell_v1_get_layer_surface(
        shell, o->surface, o->output, ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "picture");
    /* All four edges (1 + 2 + 4 + 8): no size is set, so the compositor chooses it from the
       anchored edges. */
    zwlr_layer_surface_v1_set_anchor(o->layer, 15);
    /* Extends the surface under panels that reserve space, so it covers the whole output. */
    zwlr_layer_surface_v1_set_exclusive_zone(o->layer, -1);
    zwlr_layer_surface_v1_add_listener(o->layer, &layer_listener, o);
    /* This commit without a buffer asks the compositor for the first configure event. */
    wl_surface_commit(o->surface);
  }
  int told = 0;
  while (wl_display_dispatch(display) >= 0) {
    int all = 1;
    for (int i = 0; i < output_count; ++i) all = all && outputs[i].shown;
    if (all && !told) {
      /* Waits until the compositor has handled the commits, so that a reader of "shown" does not
         run ahead of them. */
      wl_display_roundtrip(display);
      printf("shown\n");
      fflush(stdout);
      told = 1;
    }
  }
  return 0;
}
