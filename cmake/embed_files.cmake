# Writes a C++ source that holds files byte for byte, so that the engine
# carries its description files without reading anything at run time.
#   cmake -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DFUNCTION=<name> -DFILES="<a;b>" -P embed_files.cmake
# The generated function returns the files as {name, text} in the given order.
set(body "")
set(entries "")
set(index 0)
foreach(path IN LISTS FILES)
  get_filename_component(name ${path} NAME)
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # a line break every 16 bytes keeps the generated file readable by tools
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  # an empty file still needs one element; the size says it is empty
  if(size EQUAL 0)
    set(bytes "0x00,")
  endif()
  string(APPEND body "const unsigned char file${index}[] = {\n${bytes}\n};\n")
  string(APPEND entries "    {\"${name}\", {reinterpret_cast<const char*>(file${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(text "// Generated from the files named below; do not edit.
#include <span>
#include <string_view>
#include <utility>

namespace ${NAMESPACE} {
namespace {
${body}
const std::pair<std::string_view, std::string_view> files[] = {
${entries}};
}  // namespace

std::span<const std::pair<std::string_view, std::string_view>> ${FUNCTION}() { return files; }

}  // namespace ${NAMESPACE}
")
# Rewriting an unchanged file would rebuild everything that depends on it.
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${text}")
