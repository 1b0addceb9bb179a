// The program's own resources: the embedded compiled resource script, parsed once.
#include "platform/layer/resources.h"

namespace layer {
namespace resources {

bool ProgramResources(const std::vector<ResourceEntry>*& entries, std::string& error) {
  static std::vector<ResourceEntry> parsed;
  static std::string parseError;
  static const bool ok = [] {
    const ResourceBytes bytes = ProgramResourceBytes();
    return ParseResourceFile(bytes.data, bytes.size, parsed, parseError);
  }();
  entries = &parsed;
  if (!ok) error = "the program's resources: " + parseError;
  return ok;
}

}  // namespace resources
}  // namespace layer
