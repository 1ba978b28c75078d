# The framework's zlib, libpng, libjpeg, FLAC and Ogg Vorbis code. The upstream JUCE release
# compiles its bundled copies into the modules; Debian's tree has them removed and makes the modules
# use the system's libraries, which are linked here then. A Windows build always takes the bundled
# copies: it needs the upstream release.
set(tarnwick_bundled_codec_headers
    modules/juce_core/zip/zlib/zlib.h
    modules/juce_graphics/image_formats/pnglib/png.h
    modules/juce_graphics/image_formats/jpglib/jpeglib.h
    modules/juce_audio_formats/codecs/flac/all.h
    modules/juce_audio_formats/codecs/oggvorbis/vorbisenc.h)

set(TARNWICK_JUCE_HAS_BUNDLED_CODECS ON)
foreach(header IN LISTS tarnwick_bundled_codec_headers)
    if(NOT EXISTS "${TARNWICK_JUCE_DIR}/${header}")
        set(TARNWICK_JUCE_HAS_BUNDLED_CODECS OFF)
    endif()
endforeach()

add_library(tarnwick_system_libs INTERFACE)
add_library(tarnwick::system_libs ALIAS tarnwick_system_libs)

if(WIN32)
    if(NOT TARNWICK_JUCE_HAS_BUNDLED_CODECS AND NOT TARNWICK_WINDOWS_COMPILE_CHECK)
        message(FATAL_ERROR "${TARNWICK_JUCE_DIR} lacks the framework's bundled codec libraries, which "
            "a Windows build compiles in: set TARNWICK_JUCE_DIR to the upstream JUCE 8.0.6 release")
    endif()
elseif(NOT TARNWICK_JUCE_HAS_BUNDLED_CODECS)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(TARNWICK_SYSLIBS REQUIRED IMPORTED_TARGET
        zlib libpng libjpeg flac vorbis vorbisenc vorbisfile ogg)
    target_link_libraries(tarnwick_system_libs INTERFACE PkgConfig::TARNWICK_SYSLIBS)
endif()
