# Reads the Windows build's cache (-DCACHE=<CMakeCache.txt>) and fails unless the bundle is not
# copied into a VST3 folder after the build by default: the framework's folder there is the
# system-wide one, which needs administrator rights.
file(STRINGS "${CACHE}" entries REGEX "^TARNWICK_COPY_TO_USER_VST3:")

if(NOT entries STREQUAL "TARNWICK_COPY_TO_USER_VST3:BOOL=OFF")
    message(FATAL_ERROR "expected TARNWICK_COPY_TO_USER_VST3:BOOL=OFF in ${CACHE}; found: ${entries}")
endif()
