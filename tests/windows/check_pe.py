#!/usr/bin/python3
"""Checks the built Windows savers' headers, resources and imports, byte by byte.

  check_pe.py SAVER.scr...   (Debian's python3-pefile: run it with /usr/bin/python3)
"""
import os
import re
import struct
import sys
import unittest

import pefile

SAVERS = []
HERE = os.path.dirname(os.path.abspath(__file__))
ICON_SOURCE = os.path.join(HERE, "..", "..", "saver", "icon", "zorvan.ico")

ENGLISH_US = 0x0409
RT_ICON, RT_DIALOG, RT_STRING, RT_GROUP_ICON = 3, 5, 6, 14


def project_version():
    """The version set in the top-level CMakeLists.txt, the one that the About text shows."""
    with open(os.path.join(HERE, "..", "..", "CMakeLists.txt")) as cmake:
        found = re.search(r"^project\(zorvan VERSION ([0-9.]+) ", cmake.read(), re.MULTILINE)
    if not found:
        sys.exit("no project(zorvan VERSION ...) in the top-level CMakeLists.txt")
    return found.group(1)


ABOUT_TEXT = (f"Zorvan Screen Saver v{project_version()}\r\n\r\n"
              "(c) 2026 The Zorvan developers.\r\nYour screen, badly received.")
# The About box: (field, value) in template order.
DIALOG = {"style": 0x90C008C0, "exstyle": 0, "count": 2, "x": 0, "y": 0, "cx": 145, "cy": 86,
          "menu": None, "class": None, "caption": "About", "font_size": 8,
          "font_name": "MS Shell Dlg"}
BUTTON, STATIC = 0x0080, 0x0082
CONTROLS = [
    {"style": 0x50010001, "exstyle": 0, "x": 88, "y": 65, "cx": 50, "cy": 14, "id": 1,
     "class": BUTTON, "text": "OK", "extra": 0},
    {"style": 0x50020000, "exstyle": 0, "x": 7, "y": 7, "cx": 131, "cy": 56, "id": 0xFFFF,
     "class": STATIC, "text": ABOUT_TEXT, "extra": 0},
]
# The standard 16-colour palette of Windows, as (blue, green, red, 0).
PALETTE = [(b, g, r, 0) for r, g, b in [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF)]]

# The only functions the savers may import, per DLL (names as the linker writes them). Every one is
# in Windows 95 and NT 4.0 (msvcrt: the one of Visual C++ 4.2 and later, which those systems
# carry), so anything new, say a function of Windows 2000 or later, fails the check until it is
# looked at. The 64-bit saver may in addition use what every 64-bit Windows has.
# CreateSemaphoreW is a stub that fails on the Windows 95 family; the C++ runtime makes one for the
# lock of its exception pool, which in our one-thread program is never contended, so it never
# waits on the semaphore.
ALLOWED_IMPORTS = {
    "KERNEL32.dll": {
        "CloseHandle", "CreateSemaphoreW", "ReleaseSemaphore", "WaitForSingleObject",
        "DeleteCriticalSection", "EnterCriticalSection", "ExitProcess", "FreeLibrary",
        "GetCommandLineA", "GetCurrentProcess", "GetCurrentProcessId", "GetCurrentThreadId",
        "GetLastError", "GetModuleHandleA", "GetProcAddress", "GetStartupInfoA",
        "GetSystemTimeAsFileTime", "GetTickCount", "GetVersion", "InitializeCriticalSection",
        "LeaveCriticalSection", "LoadLibraryA", "MulDiv", "QueryPerformanceCounter",
        "SetLastError", "SetUnhandledExceptionFilter", "Sleep", "TerminateProcess",
        "TlsAlloc", "TlsFree", "TlsGetValue", "TlsSetValue", "UnhandledExceptionFilter",
        "VirtualProtect", "VirtualQuery",
    },
    "USER32.dll": {
        "BeginPaint", "ClientToScreen", "CreateWindowExA", "DefWindowProcA", "DestroyWindow",
        "DialogBoxParamA", "DispatchMessageA", "EndDialog", "EndPaint", "FindWindowA",
        "GetClientRect", "GetCursorPos", "GetDC", "GetForegroundWindow", "GetMessageA",
        "GetParent", "GetSystemMetrics", "GetWindowRect", "InvalidateRect", "IsWindow",
        "KillTimer", "LoadCursorA", "LoadIconA", "LoadStringA", "MessageBoxA", "PeekMessageA",
        "PostMessageA", "PostQuitMessage", "RegisterClassA", "ReleaseDC", "SendMessageA",
        "SetCursor", "SetCursorPos", "SetFocus", "SetForegroundWindow", "SetTimer",
        "SetWindowPos", "ShowCursor", "ShowWindow", "SystemParametersInfoA",
        "TranslateMessage", "UnregisterClassA", "UpdateWindow", "ValidateRect",
    },
    "GDI32.dll": {
        "BitBlt", "CreateCompatibleBitmap", "CreateCompatibleDC", "CreateDIBSection",
        "CreateFontA", "CreatePen", "CreateSolidBrush", "DeleteDC", "DeleteObject",
        "GetClipBox", "GetCurrentObject", "GetDeviceCaps", "GetObjectType", "GetStockObject",
        "SelectObject", "SetDIBitsToDevice",
    },
    "ADVAPI32.dll": {"RegCloseKey", "RegOpenKeyExA", "RegQueryValueExA"},
    "msvcrt.dll": {
        "__getmainargs", "__initenv", "fputs", "strcmp", "tolower", "__p__acmdln", "__p__commode", "__p__fmode",
        "__set_app_type", "__setusermatherr", "_amsg_exit", "_cexit", "_initterm", "_iob",
        "_lock", "_onexit", "_unlock", "__dllonexit", "abort", "atexit", "calloc", "exit",
        "fprintf", "fputc", "free", "fwrite", "malloc", "memcmp", "memcpy", "memmove",
        "memset", "rand", "realloc", "signal", "srand", "strlen", "strncmp", "time",
        "vfprintf",
    },
}
ALLOWED_IMPORTS_64 = {
    "KERNEL32.dll": {"__C_specific_handler", "RaiseException", "RtlAddFunctionTable",
                     "RtlCaptureContext", "RtlLookupFunctionEntry", "RtlUnwindEx",
                     "RtlVirtualUnwind"},
    "msvcrt.dll": {"__iob_func", "_acmdln", "_commode", "_fmode", "_time64"},
}


def wide_string(data, offset):
    """A NUL-terminated UTF-16 string at offset, and the offset after it."""
    end = offset
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def ordinal_or_string(data, offset):
    """A template's menu, class or text field: None (0), an ordinal (0xFFFF n) or a string."""
    (first,) = struct.unpack_from("<H", data, offset)
    if first == 0:
        return None, offset + 2
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, offset + 2)[0], offset + 4
    return wide_string(data, offset)


def parse_dialog(data):
    """A classic dialog template: its header fields and its controls' fields."""
    style, exstyle, count, x, y, cx, cy = struct.unpack_from("<IIHhhhh", data, 0)
    header = {"style": style, "exstyle": exstyle, "count": count, "x": x, "y": y, "cx": cx,
              "cy": cy}
    offset = 18
    header["menu"], offset = ordinal_or_string(data, offset)
    header["class"], offset = ordinal_or_string(data, offset)
    header["caption"], offset = wide_string(data, offset)
    (header["font_size"],) = struct.unpack_from("<H", data, offset)
    header["font_name"], offset = wide_string(data, offset + 2)
    controls = []
    for _ in range(count):
        offset = (offset + 3) & ~3
        style, exstyle, x, y, cx, cy, ident = struct.unpack_from("<IIhhhhH", data, offset)
        control = {"style": style, "exstyle": exstyle, "x": x, "y": y, "cx": cx, "cy": cy,
                   "id": ident}
        control["class"], offset = ordinal_or_string(data, offset + 18)
        control["text"], offset = ordinal_or_string(data, offset)
        (control["extra"],) = struct.unpack_from("<H", data, offset)
        offset += 2 + control["extra"]
        controls.append(control)
    return header, controls, offset


def wide(text):
    return text.encode("utf-16-le") + b"\0\0"


def expected_dialog_bytes():
    """The About box's template as it must be, padding included."""
    out = bytearray(struct.pack("<IIHhhhh", DIALOG["style"], DIALOG["exstyle"], DIALOG["count"],
                                DIALOG["x"], DIALOG["y"], DIALOG["cx"], DIALOG["cy"]))
    out += b"\0\0" + b"\0\0" + wide(DIALOG["caption"])
    out += struct.pack("<H", DIALOG["font_size"]) + wide(DIALOG["font_name"])
    for control in CONTROLS:
        out += b"\0" * (-len(out) % 4)
        out += struct.pack("<IIhhhhH", control["style"], control["exstyle"], control["x"],
                           control["y"], control["cx"], control["cy"], control["id"])
        out += struct.pack("<HH", 0xFFFF, control["class"]) + wide(control["text"])
        out += struct.pack("<H", control["extra"])
    return bytes(out)


class SaverFile:
    def __init__(self, path):
        self.path = path
        self.pe = pefile.PE(path)
        self.is_64 = self.pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]
        self.resources = {}
        for kind in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for name in kind.directory.entries:
                for language in name.directory.entries:
                    entry = language.data.struct
                    data = self.pe.get_data(entry.OffsetToData, entry.Size)
                    self.resources[(kind.id, name.id, language.id)] = data

    def section_names(self):
        """The sections' names, the long ones ("/n") read from the COFF string table."""
        header = self.pe.FILE_HEADER
        strings = header.PointerToSymbolTable + 18 * header.NumberOfSymbols
        names = []
        for section in self.pe.sections:
            name = section.Name.rstrip(b"\0").decode()
            if name.startswith("/") and header.PointerToSymbolTable:
                start = strings + int(name[1:])
                name = self.pe.__data__[start:self.pe.__data__.find(b"\0", start)].decode()
            names.append(name)
        return names

    def resource(self, kind, name):
        return self.resources[(kind, name, ENGLISH_US)]


class SaverTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.savers = [SaverFile(path) for path in SAVERS]



class HeaderTest(SaverTest):
    def test_machine_matches_the_build(self):
        machines = {pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]: "win32",
                    pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]: "win64"}
        for saver in self.savers:
            with self.subTest(saver=saver.path):
                self.assertIn(saver.pe.FILE_HEADER.Machine, machines)
                self.assertIn(machines[saver.pe.FILE_HEADER.Machine], saver.path)

    def test_no_debug_sections(self):
        # The release savers are stripped: the runtime libraries' DWARF is no use to a user.
        for saver in self.savers:
            with self.subTest(saver=saver.path):
                names = saver.section_names()
                self.assertEqual([name for name in names if name.startswith((".debug", "/"))], [],
                                 names)
                self.assertEqual(saver.pe.FILE_HEADER.PointerToSymbolTable, 0)
                self.assertEqual(saver.pe.FILE_HEADER.NumberOfSymbols, 0)

    def test_gui_program_for_windows_4(self):
        fields = [("Subsystem", 2), ("MajorOperatingSystemVersion", 4),
                  ("MinorOperatingSystemVersion", 0), ("MajorSubsystemVersion", 4),
                  ("MinorSubsystemVersion", 0)]
        for saver in self.savers:
            with self.subTest(saver=saver.path):
                for field, value in fields:
                    with self.subTest(field=field):
                        self.assertEqual(getattr(saver.pe.OPTIONAL_HEADER, field), value)


class ResourceTest(SaverTest):
    def test_exactly_the_four_resources_in_english_us(self):
        wanted = {(RT_STRING, 1, ENGLISH_US), (RT_DIALOG, 2003, ENGLISH_US),
                  (RT_ICON, 1, ENGLISH_US), (RT_GROUP_ICON, 101, ENGLISH_US)}
        for saver in self.savers:
            with self.subTest(saver=saver.path):
                self.assertEqual(set(saver.resources), wanted)

    def test_string_table_holds_only_the_description(self):
        for saver in self.savers:
            with self.subTest(saver=saver.path):
                data = saver.resource(RT_STRING, 1)  # the block of strings 0 to 15
                strings, offset = [], 0
                for _ in range(16):
                    (length,) = struct.unpack_from("<H", data, offset)
                    strings.append(data[offset + 2:offset + 2 + 2 * length].decode("utf-16-le"))
                    offset += 2 + 2 * length
                self.assertEqual(offset, len(data))
                self.assertEqual(strings, ["", "Zorvan"] + [""] * 14)

    def test_dialog_fields(self):
        for saver in self.savers:
            with self.subTest(saver=saver.path):
                header, controls, end = parse_dialog(saver.resource(RT_DIALOG, 2003))
                for field, value in DIALOG.items():
                    with self.subTest(field=field):
                        self.assertEqual(header[field], value)
                self.assertEqual(len(controls), len(CONTROLS))
                for number, (control, wanted) in enumerate(zip(controls, CONTROLS)):
                    for field, value in wanted.items():
                        with self.subTest(control=number, field=field):
                            self.assertEqual(control[field], value)
                self.assertEqual(end, len(saver.resource(RT_DIALOG, 2003)))

    def test_dialog_bytes(self):
        for saver in self.savers:
            with self.subTest(saver=saver.path):
                self.assertEqual(saver.resource(RT_DIALOG, 2003), expected_dialog_bytes())

    def test_icon_group(self):
        for saver in self.savers:
            with self.subTest(saver=saver.path):
                data = saver.resource(RT_GROUP_ICON, 101)
                self.assertEqual(len(data), 6 + 14)
                self.assertEqual(struct.unpack_from("<HHH", data, 0), (0, 1, 1))
                width, height, colours, reserved, planes, bits, size, ident = struct.unpack_from(
                    "<BBBBHHIH", data, 6)
                self.assertEqual((width, height, colours, reserved, planes, bits, size, ident),
                                 (32, 32, 16, 0, 1, 4, 744, 1))

    def test_icon_image_header_and_palette(self):
        for saver in self.savers:
            with self.subTest(saver=saver.path):
                data = saver.resource(RT_ICON, 1)
                self.assertEqual(len(data), 744)
                fields = struct.unpack_from("<IiiHHIIiiII", data, 0)
                names = ["size", "width", "height", "planes", "bits", "compression", "image_size",
                         "x_per_metre", "y_per_metre", "colours_used", "colours_important"]
                wanted = [40, 32, 64, 1, 4, 0, 640, 0, 0, 0, 0]
                for name, value, want in zip(names, fields, wanted):
                    with self.subTest(field=name):
                        self.assertEqual(value, want)
                palette = [tuple(data[40 + 4 * i:44 + 4 * i]) for i in range(16)]
                self.assertEqual(palette, PALETTE)

    def test_icon_image_is_the_committed_icon(self):
        with open(ICON_SOURCE, "rb") as ico:
            committed = ico.read()
        (offset,) = struct.unpack_from("<I", committed, 18)
        for saver in self.savers:
            with self.subTest(saver=saver.path):
                self.assertEqual(saver.resource(RT_ICON, 1), committed[offset:offset + 744])


class ImportTest(SaverTest):
    def test_only_allowed_functions_of_allowed_dlls(self):
        for saver in self.savers:
            with self.subTest(saver=saver.path):
                allowed = {dll: set(names) for dll, names in ALLOWED_IMPORTS.items()}
                if saver.is_64:
                    for dll, names in ALLOWED_IMPORTS_64.items():
                        allowed[dll] |= names
                for entry in saver.pe.DIRECTORY_ENTRY_IMPORT:
                    dll = entry.dll.decode()
                    with self.subTest(dll=dll):
                        self.assertIn(dll, allowed)
                        for function in entry.imports:
                            self.assertIsNotNone(function.name, "import by ordinal")
                            self.assertIn(function.name.decode(), allowed[dll])

    def test_no_delay_loaded_or_bound_imports(self):
        for saver in self.savers:
            with self.subTest(saver=saver.path):
                self.assertFalse(hasattr(saver.pe, "DIRECTORY_ENTRY_DELAY_IMPORT"))
                self.assertFalse(hasattr(saver.pe, "DIRECTORY_ENTRY_BOUND_IMPORT"))


if __name__ == "__main__":
    SAVERS.extend(arg for arg in sys.argv[1:] if not arg.startswith("-"))
    if not SAVERS:
        sys.exit(__doc__)
    unittest.main(argv=[sys.argv[0]] + [arg for arg in sys.argv[1:] if arg.startswith("-")])
