# Writes the C++ source that carries the firmware image and its version:
#   cmake -DIMAGE=<file or empty> -DVERSION=<text> -DOUT=<cpp> -P EmbedImage.cmake
# Each line of the image becomes one string; an empty IMAGE gives a program that carries none.
set(_body "")
set(_count 0)
if(IMAGE)
  file(STRINGS "${IMAGE}" _lines)
  foreach(_line IN LISTS _lines)
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "")
      continue()
    endif()
    if(NOT _line MATCHES "^%[0-9A-F]+$")
      message(FATAL_ERROR "${IMAGE}: line ${_count} is not an Extended Tektronix record: ${_line}")
    endif()
    string(APPEND _body "    \"${_line}\",\n")
    math(EXPR _count "${_count} + 1")
  endforeach()
  if(_count EQUAL 0)
    message(FATAL_ERROR "${IMAGE} holds no records")
  endif()
endif()
if(NOT IMAGE)
  set(VERSION "")
endif()
file(WRITE "${OUT}.tmp"
"// Generated from the firmware image at build time; do not edit.
#include \"firmware/CarriedImageData.h\"

namespace kx::carried {
const char* const kImageLines[] = {
${_body}    nullptr,
};
const int kImageLineCount = ${_count};
const char* const kImageVersion = \"${VERSION}\";
} // namespace kx::carried
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
