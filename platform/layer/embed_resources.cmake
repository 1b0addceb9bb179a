# Writes a C++ source that holds a compiled resource file as a byte array, for the program to
# read its own resources. Run as: cmake -DINPUT=file.res -DOUTPUT=file.cpp -P embed_resources.cmake
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," array "${bytes}")
# Sixteen bytes a line (CMake's expressions have no counted repetition).
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 sixteen)
string(REGEX REPLACE "(${sixteen})" "\\1\n  " array "${array}")
file(WRITE "${OUTPUT}"
"// Generated from the program's compiled resource script; do not edit.
#include \"platform/layer/resources.h\"

namespace {
const std::uint8_t kProgramResources[] = {
  ${array}
};
}  // namespace

layer::resources::ResourceBytes layer::resources::ProgramResourceBytes() {
  return ResourceBytes{kProgramResources, ${size}};
}
")
