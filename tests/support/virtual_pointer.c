/* A pointer device for the tests under a wlroots compositor: relative moves, button clicks and
 * wheel steps through zwlr_virtual_pointer_manager_v1, read as commands from standard input.
 *
 * The device lives as long as the program: a compositor gives its seat a pointer only while one
 * exists, and a client sees it come and go, so a test keeps one device for all its input.
 * Commands, one a line:
 *   move DX DY    relative motion by DX, DY pixels
 *   click [CODE]  press and release a button (a Linux input code; default BTN_LEFT, 0x110)
 *   wheel STEPS   that many steps of the vertical wheel (negative: up)
 * After the device exists and after each command, once the compositor has handled it (a round
 * trip), "ok" is printed on standard output; a command it cannot read gets "error" there.
 * Exit codes: 0 at the end of the input, 1 when the compositor or the protocol is missing. */
#include <linux/input-event-codes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

struct globals {
  struct wl_seat* seat;
  struct zwlr_virtual_pointer_manager_v1* manager;
};

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  struct globals* globals = data;
  (void)version;
  if (strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == NULL) {
    globals->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  } else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    globals->manager =
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  }
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

/* Event times in milliseconds, as input devices give them. */
static uint32_t now_ms(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint32_t)(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

/* Runs one command line; 0 when it was understood. */
static int run_command(struct zwlr_virtual_pointer_v1* pointer, const char* line) {
  int dx = 0, dy = 0, steps = 0;
  unsigned code = BTN_LEFT;
  char word[16] = "";
  if (sscanf(line, "%15s", word) != 1) return -1;
  if (strcmp(word, "move") == 0 && sscanf(line, "%*s %d %d", &dx, &dy) == 2) {
    zwlr_virtual_pointer_v1_motion(pointer, now_ms(), wl_fixed_from_int(dx), wl_fixed_from_int(dy));
    zwlr_virtual_pointer_v1_frame(pointer);
    return 0;
  }
  if (strcmp(word, "click") == 0) {
    (void)sscanf(line, "%*s %i", &code); /* no code: the left button */
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), code, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(pointer);
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), code, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
    return 0;
  }
  if (strcmp(word, "wheel") == 0 && sscanf(line, "%*s %d", &steps) == 1) {
    /* One step of a mouse wheel: 15 units of scroll, one discrete click. */
    zwlr_virtual_pointer_v1_axis_source(pointer, WL_POINTER_AXIS_SOURCE_WHEEL);
    zwlr_virtual_pointer_v1_axis_discrete(pointer, now_ms(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                                          wl_fixed_from_int(15 * steps), steps);
    zwlr_virtual_pointer_v1_frame(pointer);
    return 0;
  }
  return -1;
}

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "virtual_pointer: cannot connect to the Wayland display\n");
    return 1;
  }
  struct globals globals = {NULL, NULL};
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &globals);
  wl_display_roundtrip(display);
  if (globals.manager == NULL) {
    fprintf(stderr, "virtual_pointer: the compositor offers no zwlr_virtual_pointer_manager_v1\n");
    wl_display_disconnect(display);
    return 1;
  }
  struct zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
  setvbuf(stdout, NULL, _IOLBF, 0);
  int status = 0;
  if (wl_display_roundtrip(display) < 0) status = 1;
  if (status == 0) puts("ok");
  char line[128];
  while (status == 0 && fgets(line, sizeof line, stdin) != NULL) {
    const int understood = run_command(pointer, line);
    if (wl_display_roundtrip(display) < 0) {
      status = 1;
      break;
    }
    puts(understood == 0 ? "ok" : "error");
  }
  if (status != 0) fprintf(stderr, "virtual_pointer: lost the Wayland display\n");
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
  if (globals.seat != NULL) wl_seat_destroy(globals.seat);
  wl_registry_destroy(registry);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  return status;
}
