# Turns a text file into a C++ header holding its exact bytes, so the program
# carries the file without reading it at run time.
#   cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<identifier> -P EmbedText.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}"
"// Generated from ${INPUT}; do not edit.\n#pragma once\n#include <cstddef>\n\n"
"inline constexpr char ${NAME}[] = {\n${bytes}'\\0'};\n"
"inline constexpr std::size_t ${NAME}Size = ${byteCount};\n")
