# Cross-compiling for Windows with mingw-w64's posix-thread compilers (i686, the product).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VEXO_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Double arithmetic in SSE2 registers, rounded to 64 bits at every step as in the 64-bit build; the x87's
# 80-bit intermediates would truncate times computed in double precision differently.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
