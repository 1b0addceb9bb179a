#!/usr/bin/env python3
"""A Wayland compositor for tests, speaking the wire protocol itself over a Unix socket.

It offers what the saver binds (wl_compositor, wl_shm, wl_seat, xdg_wm_base, one wl_output,
zwlr_layer_shell_v1 and, unless told otherwise, zwlr_screencopy_manager_v1), answers the requests
that the saver waits on (sync, layer-surface configure, screen captures, frame callbacks), and
sends what a broken or hostile compositor might instead of the usual: an output of any mode, a
keymap file of any text and declared size, a configure of any size, storms of wheel events, a
protocol error with any message. Once the saver shows a frame (or is configured, where it cannot
show one), the keyboard enters and a key is pressed, which ends a saver that is still well.

Used from a test:
    compositor = HostileCompositor(folder, Scenario(output_mode=(32767, 32767)))
    compositor.start()        # listening at compositor.socket_path, served from a thread
    ...
    compositor.stop()
"""

import os
import socket
import struct
import threading
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

# A keymap that needs no files of xkbcommon's: one key, <AE01> (evdev code 2, keycode 10).
MINIMAL_KEYMAP = (
    "xkb_keymap {\n"
    '  xkb_keycodes "k" { minimum = 8; maximum = 255; <AE01> = 10; };\n'
    '  xkb_types "t" { type "ONE_LEVEL" { modifiers = none; level_name[Level1] = "Any"; }; };\n'
    '  xkb_compat "c" { };\n'
    '  xkb_symbols "s" { key <AE01> { [ 1 ] }; };\n'
    "};\n"
).encode()

KEY_1 = 2  # evdev
WL_SHM_FORMAT_ARGB8888, WL_SHM_FORMAT_XRGB8888 = 0, 1
SEAT_POINTER, SEAT_KEYBOARD = 1, 2


@dataclass
class Scenario:
    """What the compositor sends; the defaults make a well-behaved 64x48 compositor."""

    output_mode: Tuple[int, int] = (64, 48)
    output_scale: int = 1
    output_name: str = "HOSTILE-1"
    screencopy: bool = True
    # The keymap file's bytes and the size declared for it (None: the file's own size).
    keymap: bytes = MINIMAL_KEYMAP + b"\0"
    keymap_declared: Optional[int] = None
    # The layer surface's configure (None: the output's logical size).
    configure: Optional[Tuple[int, int]] = None
    # Sent once the saver shows (before the key): wheel events, each (axis, discrete steps,
    # value in wl_fixed units), `wheel_frames` times, each time followed by a pointer frame.
    wheel: List[Tuple[int, int, int]] = field(default_factory=list)
    wheel_frames: int = 0
    # Sent instead of the key: a protocol error on wl_display with this message.
    protocol_error: Optional[bytes] = None
    # Send the key (and whatever comes before it) once configured, without waiting for a frame.
    act_when_configured: bool = False


def _string(text: bytes) -> bytes:
    data = text + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def _array(data: bytes) -> bytes:
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def _uints(*values: int) -> bytes:
    return struct.pack("<%dI" % len(values), *[value & 0xFFFFFFFF for value in values])


class _Client:
    """One connection: the objects that it made, by id, and their interfaces."""

    def __init__(self, connection: socket.socket, scenario: Scenario):
        self.connection = connection
        self.scenario = scenario
        self.objects: Dict[int, str] = {1: "wl_display"}
        self.incoming = b""
        self.fds: List[int] = []
        self.serial = 100
        self.layer_surfaces: Dict[int, int] = {}  # wl_surface id -> layer surface id
        self.configured: Dict[int, bool] = {}  # wl_surface id -> configure sent
        self.acked = False
        self.attached: Dict[int, bool] = {}
        self.keyboard: Optional[int] = None
        self.pointer: Optional[int] = None
        self.acted = False
        self.globals = [
            (1, "wl_compositor", 4),
            (2, "wl_shm", 1),
            (3, "wl_seat", 5),
            (4, "xdg_wm_base", 2),
            (5, "wl_output", 4),
            (6, "zwlr_layer_shell_v1", 4),
        ]
        if scenario.screencopy:
            self.globals.append((7, "zwlr_screencopy_manager_v1", 3))

    # --- Sending ---

    def send(self, target: int, opcode: int, body: bytes = b"", fds: Tuple[int, ...] = ()):
        header = struct.pack("<II", target, (8 + len(body)) << 16 | opcode)
        message = header + body
        if fds:
            self.connection.sendmsg(
                [message], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, struct.pack("<%di" % len(fds), *fds))]
            )
        else:
            self.connection.sendall(message)

    def next_serial(self) -> int:
        self.serial += 1
        return self.serial

    def logical_size(self) -> Tuple[int, int]:
        width, height = self.scenario.output_mode
        scale = max(self.scenario.output_scale, 1)
        return width // scale, height // scale

    # --- Reading ---

    def read(self) -> bool:
        """Reads what came and handles every whole request; false when the client has gone."""
        try:
            data, ancillary, _, _ = self.connection.recvmsg(65536, socket.CMSG_SPACE(4 * 28))
        except (ConnectionResetError, BrokenPipeError):
            return False
        for level, kind, payload in ancillary:
            if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                count = len(payload) // 4
                self.fds.extend(struct.unpack("<%di" % count, payload[: 4 * count]))
        if not data:
            return False
        self.incoming += data
        while len(self.incoming) >= 8:
            target, word = struct.unpack_from("<II", self.incoming)
            size, opcode = word >> 16, word & 0xFFFF
            if size < 8 or len(self.incoming) < size:
                break
            body = self.incoming[8:size]
            self.incoming = self.incoming[size:]
            self.request(self.objects.get(target, "?"), target, opcode, body)
        return True

    def take_fd(self):
        if self.fds:
            os.close(self.fds.pop(0))

    # Requests whose first argument makes an object, by (interface, opcode).
    CREATES = {
        ("wl_display", 0): "wl_callback",
        ("wl_display", 1): "wl_registry",
        ("wl_compositor", 0): "wl_surface",
        ("wl_compositor", 1): "wl_region",
        ("wl_shm", 0): "wl_shm_pool",
        ("wl_shm_pool", 0): "wl_buffer",
        ("wl_surface", 3): "wl_callback",
        ("wl_seat", 0): "wl_pointer",
        ("wl_seat", 1): "wl_keyboard",
        ("wl_seat", 2): "wl_touch",
        ("xdg_wm_base", 1): "xdg_positioner",
        ("xdg_wm_base", 2): "xdg_surface",
        ("xdg_surface", 1): "xdg_toplevel",
        ("zwlr_layer_shell_v1", 0): "zwlr_layer_surface_v1",
        ("zwlr_screencopy_manager_v1", 0): "zwlr_screencopy_frame_v1",
        ("zwlr_screencopy_manager_v1", 1): "zwlr_screencopy_frame_v1",
    }

    def request(self, interface: str, target: int, opcode: int, body: bytes):
        made = self.CREATES.get((interface, opcode))
        new_id = struct.unpack_from("<I", body)[0] if made and len(body) >= 4 else None
        if made and new_id is not None:
            self.objects[new_id] = made
        if interface == "wl_display" and opcode == 0:
            self.send(new_id, 0, _uints(self.next_serial()))  # wl_callback.done
            self.send(1, 1, _uints(new_id))  # wl_display.delete_id
        elif interface == "wl_display" and opcode == 1:
            for name, global_interface, version in self.globals:
                self.send(new_id, 0, _uints(name) + _string(global_interface.encode()) + _uints(version))
        elif interface == "wl_registry" and opcode == 0:
            self.bind(body)
        elif interface == "wl_shm" and opcode == 0:
            self.take_fd()
        elif interface == "wl_seat" and opcode == 1:
            self.keyboard = new_id
            self.send_keymap()
        elif interface == "wl_seat" and opcode == 0:
            self.pointer = new_id
        elif interface == "zwlr_layer_shell_v1" and opcode == 0:
            surface = struct.unpack_from("<I", body, 4)[0]
            self.layer_surfaces[surface] = new_id
        elif interface == "wl_surface" and opcode == 1:
            self.attached[target] = struct.unpack_from("<I", body)[0] != 0
        elif interface == "wl_surface" and opcode == 3:
            self.send(new_id, 0, _uints(0))  # the frame callback's done, at once
            self.send(1, 1, _uints(new_id))
        elif interface == "wl_surface" and opcode == 6:
            self.committed(target)
        elif interface == "zwlr_layer_surface_v1" and opcode == 6:
            self.acked = True
            if self.scenario.act_when_configured:
                self.act(next(iter(self.layer_surfaces)))
        elif interface == "zwlr_screencopy_manager_v1" and opcode == 0:
            width, height = self.scenario.output_mode
            frame = new_id
            self.send(frame, 0, _uints(WL_SHM_FORMAT_XRGB8888, width, height, width * 4))
            self.send(frame, 6)  # buffer_done
        elif interface == "zwlr_screencopy_frame_v1" and opcode in (0, 2):
            self.send(target, 1, _uints(0))  # flags
            self.send(target, 2, _uints(0, 0, 0))  # ready

    def bind(self, body: bytes):
        length = struct.unpack_from("<I", body, 4)[0]
        at = 8 + length + (-length % 4)
        interface = body[8 : 8 + length - 1].decode()
        version, new_id = struct.unpack_from("<II", body, at)
        self.objects[new_id] = interface
        scenario = self.scenario
        if interface == "wl_shm":
            self.send(new_id, 0, _uints(WL_SHM_FORMAT_ARGB8888))
            self.send(new_id, 0, _uints(WL_SHM_FORMAT_XRGB8888))
        elif interface == "wl_seat":
            self.send(new_id, 0, _uints(SEAT_POINTER | SEAT_KEYBOARD))
        elif interface == "wl_output":
            width, height = scenario.output_mode
            self.send(
                new_id,
                0,
                _uints(0, 0, 300, 200, 0) + _string(b"Hostile") + _string(b"Output") + _uints(0),
            )
            self.send(new_id, 1, _uints(3, width, height, 60000))  # current and preferred
            if version >= 2:
                self.send(new_id, 3, _uints(scenario.output_scale))
            if version >= 4:
                self.send(new_id, 4, _string(scenario.output_name.encode()))
            if version >= 2:
                self.send(new_id, 2)  # done

    def send_keymap(self):
        text = self.scenario.keymap
        declared = self.scenario.keymap_declared
        file = os.memfd_create("hostile-keymap", os.MFD_CLOEXEC)
        try:
            os.write(file, text)
            self.send(self.keyboard, 0, _uints(1, len(text) if declared is None else declared), (file,))
        finally:
            os.close(file)

    def committed(self, surface: int):
        if surface in self.layer_surfaces and not self.configured.get(surface):
            self.configured[surface] = True
            width, height = self.scenario.configure or self.logical_size()
            self.send(self.layer_surfaces[surface], 0, _uints(self.next_serial(), width, height))
        elif self.attached.get(surface) and self.acked:
            self.act(surface)

    def act(self, surface: int):
        """The saver shows (or is configured): the storm, then the error or the key."""
        if self.acted:
            return
        self.acted = True
        scenario = self.scenario
        if self.pointer is not None and scenario.wheel:
            self.send(self.pointer, 0, _uints(self.next_serial(), surface, 10 << 8, 10 << 8))
            for _ in range(scenario.wheel_frames):
                for axis, steps, value in scenario.wheel:
                    self.send(self.pointer, 6, _uints(0))  # axis_source: wheel
                    self.send(self.pointer, 8, _uints(axis, steps))  # axis_discrete
                    self.send(self.pointer, 4, _uints(0, axis, value))  # axis
                self.send(self.pointer, 5)  # frame
        if scenario.protocol_error is not None:
            # On the surface: an error on wl_display itself is libwayland's own, not a protocol's.
            self.send(1, 0, _uints(surface, 2) + _string(scenario.protocol_error))
            return
        if self.keyboard is not None:
            self.send(self.keyboard, 1, _uints(self.next_serial(), surface) + _array(b""))
            self.send(self.keyboard, 3, _uints(self.next_serial(), 0, KEY_1, 1))
            self.send(self.keyboard, 3, _uints(self.next_serial(), 0, KEY_1, 0))


class HostileCompositor:
    """The compositor at `folder`/wayland-hostile, serving one client at a time from a thread."""

    def __init__(self, folder: str, scenario: Scenario):
        self.socket_path = os.path.join(folder, "wayland-hostile")
        self.scenario = scenario
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.socket_path)
        self.listener.listen(4)
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.error: Optional[BaseException] = None

    def start(self):
        self.thread.start()

    def _serve(self):
        try:
            while not self.stopping:
                try:
                    connection, _ = self.listener.accept()
                except OSError:
                    return
                client = _Client(connection, self.scenario)
                try:
                    while not self.stopping and client.read():
                        pass
                except (BrokenPipeError, ConnectionResetError):
                    pass
                finally:
                    for fd in client.fds:
                        os.close(fd)
                    connection.close()
        except BaseException as error:  # reported by the test, not lost in the thread
            self.error = error

    def stop(self):
        self.stopping = True
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()
        self.thread.join(timeout=10)
        try:
            os.unlink(self.socket_path)
        except FileNotFoundError:
            pass
