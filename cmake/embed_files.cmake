# Writes a C++ source that holds description files byte for byte, so that the
# engine carries them without reading anything at run time.
#   cmake -DOUTPUT=<file.cpp> -DHEADER=<declaring EmbeddedFile> -DNAMESPACE=<ns> -DFUNCTION=<name>
#         -DFILES="<a;b>" -P embed_files.cmake
# The generated function returns the files as {name, id, text} in the given
# order. The id is the file's top-level "id", read here once, so that the
# engine finds a device's file without parsing every file first; a file
# without a string id stops the build.
set(body "")
set(entries "")
set(index 0)
foreach(path IN LISTS FILES)
  get_filename_component(name ${path} NAME)
  file(READ ${path} content)
  string(JSON id ERROR_VARIABLE id_error GET "${content}" id)
  if(id_error OR NOT id MATCHES "^[a-z][A-Za-z0-9]*$")
    message(FATAL_ERROR "${path}: no device id to embed (${id_error}${id})")
  endif()
  file(READ ${path} hex HEX)
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # a line break every 16 bytes keeps the generated file readable by tools
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  string(APPEND body "const unsigned char file${index}[] = {\n${bytes}\n};\n")
  string(APPEND entries "    {\"${name}\", \"${id}\", {reinterpret_cast<const char*>(file${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(text "// Generated from the files named below; do not edit.
#include <span>

#include \"${HEADER}\"

namespace ${NAMESPACE} {
namespace {
${body}
const EmbeddedFile files[] = {
${entries}};
}  // namespace

std::span<const EmbeddedFile> ${FUNCTION}() { return files; }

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
