// zorvan --xscreensaver-setup: Zorvan's line in the programs list of the user's ~/.xscreensaver,
// which XScreenSaver's settings list and its daemon picks from.
#pragma once

#include <string>

// The entry added, in the form that XScreenSaver's own files use.
extern const char kXScreenSaverEntry[];

enum class ProgramsEdit {
  Added,           // the entry was put in the programs list
  AddedList,       // there was no programs list: one was added at the end
  AlreadyListed,   // the list names zorvan already: nothing changed
  ListedDisabled,  // the list names zorvan, disabled with '-': nothing changed
};

// Adds Zorvan's entry to the programs resource of `text` (X resource lines, as in ~/.xscreensaver
// or, with its "*programs" key, in XScreenSaver's app-defaults), before the list's last entry, so
// that every other line stays as it was. Without a programs resource, `defaultPrograms` (the
// lines of one, or empty) with Zorvan's entry is appended.
ProgramsEdit AddToPrograms(const std::string& text, const std::string& defaultPrograms,
                           std::string& edited);

// The lines of the programs resource in `text` as ~/.xscreensaver writes it ("programs:" with
// no leading '*'); empty when there is none.
std::string ProgramsResource(const std::string& text);

// Does it for $HOME/.xscreensaver, says what it did in one line on stdout; 0, or 2 with one line
// on stderr when the file cannot be read or written.
int RunXScreenSaverSetup();
