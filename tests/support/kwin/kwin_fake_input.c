/* A test tool: input through KWin's org_kde_kwin_fake_input, one command a line on standard
 * input: "move DX DY" (relative, in pixels), "click" (the left button pressed and released),
 * "key CODE" (a Linux key code pressed and released). Prints "ready" once authenticated and
 * "done" after each command, once the compositor has handled it. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input* fake;

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
  (void)data;
  if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
  }
}
static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

int main(int argc, char** argv) {
  (void)argc;
  struct wl_display* display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "%s: no compositor\n", argv[0]);
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (fake == NULL) {
    fprintf(stderr, "%s: no org_kde_kwin_fake_input v4 offered to this program\n", argv[0]);
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(fake, "zorvan tests", "input for the saver's tests");
  wl_display_roundtrip(display);
  printf("ready\n");
  fflush(stdout);
  char line[128];
  while (fgets(line, sizeof line, stdin) != NULL) {
    int dx = 0, dy = 0;
    unsigned code = 0;
    if (sscanf(line, "move %d %d", &dx, &dy) == 2) {
      org_kde_kwin_fake_input_pointer_motion(fake, wl_fixed_from_int(dx), wl_fixed_from_int(dy));
    } else if (strncmp(line, "click", 5) == 0) {
      org_kde_kwin_fake_input_button(fake, 272, 1);
      org_kde_kwin_fake_input_button(fake, 272, 0);
    } else if (sscanf(line, "key %u", &code) == 1) {
      org_kde_kwin_fake_input_keyboard_key(fake, code, 1);
      org_kde_kwin_fake_input_keyboard_key(fake, code, 0);
    } else {
      fprintf(stderr, "%s: unknown command %s", argv[0], line);
      continue;
    }
    if (wl_display_roundtrip(display) < 0) return 1;
    printf("done\n");
    fflush(stdout);
  }
  org_kde_kwin_fake_input_destroy(fake);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
