# The LZMA SDK comes as C sources from Debian's lzma-dev; they are compiled here
# into a small static library and never copied into the repository. Their own
# warnings are not ours, so they stay out of -Werror.
find_path(LZMA_SDK_DIR NAMES lzma/LzmaEnc.c lzma/LzmaDec.c lzma/LzFind.c
          PATHS /usr/include /usr/local/include NO_DEFAULT_PATH)
if(NOT LZMA_SDK_DIR)
  message(FATAL_ERROR "LZMA SDK sources not found: install the Debian package lzma-dev (scripts/setup)")
endif()
add_library(lzma_sdk STATIC
            ${LZMA_SDK_DIR}/lzma/LzmaEnc.c
            ${LZMA_SDK_DIR}/lzma/LzmaDec.c
            ${LZMA_SDK_DIR}/lzma/LzFind.c)
target_compile_definitions(lzma_sdk PUBLIC _7ZIP_ST)
target_compile_options(lzma_sdk PRIVATE -w)
set_target_properties(lzma_sdk PROPERTIES POSITION_INDEPENDENT_CODE ON)
# Consumers include <lzma/LzmaEnc.h>; the lzma/ folder itself stays off the path,
# since the xz library's headers live there too.
target_include_directories(lzma_sdk SYSTEM INTERFACE ${LZMA_SDK_DIR})
