// Fuzz target: zorvan --xscreensaver-setup's edit of a programs list, on arbitrary settings text
// and defaults (the input split at its first NUL). Every entry that the daemon read before is
// read after, in order, with Zorvan's added; no line is lost; a list left alone is left whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/xscreensaver/xscreensaver_settings.h"
#include "platform/host/xscreensaver/xscreensaver_setup.h"

namespace {

void RequireAt(bool holds, int line) {
  if (holds) return;
  std::fprintf(stderr, "setup_editor_fuzzer.cpp:%d: the edit broke this\n", line);
  std::abort();
}
#define Require(holds) RequireAt((holds), __LINE__)

// `after` is `before` with "zorvan --root" put in somewhere.
void RequireOneAdded(const std::vector<std::string>& before, std::vector<std::string> after) {
  Require(after.size() == before.size() + 1);
  for (std::size_t at = 0; at < after.size(); ++at) {
    if (after[at] != "zorvan --root") continue;
    std::vector<std::string> others = after;
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(at));
    if (others == before) return;
  }
  std::abort();
}

// Whether `now` is `old` line by line, whole or continued (text added at its end, after its own
// continuation taken off), at most one line continued.
bool SameOrOneContinued(const std::vector<std::string>& old, const std::vector<std::string>& now) {
  if (now.size() != old.size()) return false;
  int continued = 0;
  for (std::size_t at = 0; at < old.size(); ++at) {
    if (now[at] == old[at]) continue;
    std::string kept = old[at];
    if (!kept.empty() && kept.back() == '\r') kept.pop_back();
    if (!kept.empty() && kept.back() == '\\') kept.pop_back();
    if (now[at].compare(0, kept.size(), kept) != 0 || ++continued > 1) return false;
  }
  return true;
}

// Each line of `before` is in `after`, in order, one line of Zorvan's added, at most one line
// continued onto it.
void RequireLinesKept(const std::string& before, const std::string& after) {
  const std::vector<std::string> old = ResourceLines(before), now = ResourceLines(after);
  for (std::size_t added = 0; added < now.size(); ++added) {
    if (TrimResourceText(now[added]).rfind("zorvan --root", 0) != 0) continue;
    std::vector<std::string> others = now;
    others.erase(others.begin() + static_cast<std::ptrdiff_t>(added));
    if (SameOrOneContinued(old, others)) return;
  }
  Require(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string text = input.substr(0, split);
  const std::string defaults =
      split == std::string::npos ? std::string() : ProgramsResource(input.substr(split + 1));
  std::string edited;
  const ProgramsEdit edit = AddToPrograms(text, defaults, edited);
  switch (edit) {
    case ProgramsEdit::Added:
      RequireOneAdded(ProgramEntries(text), ProgramEntries(edited));
      RequireLinesKept(text, edited);
      break;
    case ProgramsEdit::AddedList: {
      Require(edited.compare(0, text.size(), text) == 0);
      const std::vector<std::string> listed = ProgramEntries(defaults);
      std::vector<std::string> now = ProgramEntries(edited);
      if (now.size() == listed.size()) {
        // The defaults name Zorvan already, perhaps disabled: their list is taken as it is.
        Require(now == listed);
        std::string again;
        const ProgramsEdit next = AddToPrograms(edited, defaults, again);
        Require(next == ProgramsEdit::AlreadyListed || next == ProgramsEdit::ListedDisabled);
        Require(again == edited);
        return 0;
      } else {
        RequireOneAdded(listed, now);
      }
      break;
    }
    case ProgramsEdit::AlreadyListed:
    case ProgramsEdit::ListedDisabled:
    case ProgramsEdit::NotUnderstood:
    case ProgramsEdit::DefaultsNotUnderstood:
      Require(edited == text);
      return 0;
  }
  // Added once, it is found the next time.
  std::string again;
  Require(AddToPrograms(edited, defaults, again) == ProgramsEdit::AlreadyListed);
  Require(again == edited);
  return 0;
}
