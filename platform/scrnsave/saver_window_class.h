// The class of the Screen Saver Library's saver window, as Windows' own library names it: the
// name by which hosts, tests and other programs find the saver's window.
#pragma once

constexpr char kSaverWindowClass[] = "WindowsScreenSaverClass";
