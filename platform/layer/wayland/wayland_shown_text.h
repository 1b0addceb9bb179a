// Text from the compositor, its libraries or KWin as an error line shows it.
#pragma once

#include <string>

namespace layer {

// `text` on one line, control characters escaped, cut when long.
std::string EscapedForLine(const std::string& text);

}  // namespace layer
