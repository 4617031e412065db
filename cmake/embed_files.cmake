# Writes a C++ source that holds files byte for byte, so that the engine
# carries its description files and the text table without reading anything
# at run time.
#   cmake -DOUTPUT=<file.cpp> [-DHEADER=<declaring EmbeddedFile>] -DNAMESPACE=<ns> -DFUNCTION=<name>
#         -DFILES="<a;b>" -P embed_files.cmake
# Without HEADER the generated function returns the files as {name, text}
# pairs in the given order. With HEADER they are description files, returned
# as {name, id, text, variants}: the id (the file's top-level "id") and the
# names of its variants are read here once, so that the engine finds a
# device's file, and lists the devices and variants it knows, without
# parsing any file; a file without a string id stops the build.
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
  if(NOT DEFINED HEADER)
    string(APPEND entries "    {\"${name}\", {reinterpret_cast<const char*>(file${index}), ${size}}},\n")
    math(EXPR index "${index} + 1")
    continue()
  endif()
  file(READ ${path} content)
  string(JSON id ERROR_VARIABLE id_error GET "${content}" id)
  if(id_error OR NOT id MATCHES "^[a-z][A-Za-z0-9]*$")
    message(FATAL_ERROR "${path}: no device id to embed (${id_error}${id})")
  endif()
  set(variants "{}")
  string(JSON count ERROR_VARIABLE no_variants LENGTH "${content}" variants)
  if(NOT no_variants AND count GREATER 0)
    set(names "")
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON variant GET "${content}" variants ${i} name)
      string(REPLACE "\\" "\\\\" variant "${variant}")
      string(REPLACE "\"" "\\\"" variant "${variant}")
      string(APPEND names "\"${variant}\", ")
    endforeach()
    string(APPEND body "const std::string_view variants${index}[] = {${names}};\n")
    set(variants "variants${index}")
  endif()
  string(APPEND entries
         "    {\"${name}\", \"${id}\", {reinterpret_cast<const char*>(file${index}), ${size}}, ${variants}},\n")
  math(EXPR index "${index} + 1")
endforeach()

if(DEFINED HEADER)
  set(include "#include \"${HEADER}\"\n")
  set(type "EmbeddedFile")
else()
  set(include "#include <utility>\n")
  set(type "std::pair<std::string_view, std::string_view>")
endif()
set(text "// Generated from the files named below; do not edit.
#include <span>
#include <string_view>

${include}
namespace ${NAMESPACE} {
namespace {
${body}
const ${type} files[] = {
${entries}};
}  // namespace

std::span<const ${type}> ${FUNCTION}() { return files; }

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
