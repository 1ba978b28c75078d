# Debian's JUCE tree has its bundled codec and image libraries removed: link the system ones.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TARNWICK_SYSLIBS REQUIRED IMPORTED_TARGET
    zlib libpng libjpeg flac vorbis vorbisenc vorbisfile ogg)

add_library(tarnwick_system_libs INTERFACE)
target_link_libraries(tarnwick_system_libs INTERFACE PkgConfig::TARNWICK_SYSLIBS)
add_library(tarnwick::system_libs ALIAS tarnwick_system_libs)
