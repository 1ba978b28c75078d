# Compiles the Windows module's resources in the Windows build configured by windows_configure:
# builds the framework's resource target (juceaide writes the resource script, llvm-windres compiles
# it with the shared code's definitions and include paths), links the compiled resources into a
# stand-in DLL as the module's link does, and writes the DLL's resources out as a .res file.
#   cmake -DBUILD_DIR=... -DMINGW_CC=... -DMINGW_WINDRES=... -DOUTPUT=... -P CompileResources.cmake

execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target Tarnwick_rc_lib
                RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "the Windows resource script did not compile")
endif()

file(GLOB_RECURSE objects "${BUILD_DIR}/CMakeFiles/Tarnwick_rc_lib.dir/*_resources.rc.res"
                          "${BUILD_DIR}/CMakeFiles/Tarnwick_rc_lib.dir/*_resources.rc.obj")
list(LENGTH objects count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one compiled resource object, found: ${objects}")
endif()

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
set(dll "${output_dir}/TarnwickResources.dll")
file(REMOVE "${dll}" "${OUTPUT}")
file(MAKE_DIRECTORY "${output_dir}")

# No code and no runtime: the DLL holds the resource section only (hence no entry point).
execute_process(COMMAND "${MINGW_CC}" -shared -nostdlib -Wl,--entry=0 -o "${dll}" ${objects}
                RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "the compiled resources did not link into a DLL")
endif()

execute_process(COMMAND "${MINGW_WINDRES}" --input-format=coff --output-format=res -i "${dll}" -o "${OUTPUT}"
                RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "could not read the resources back from ${dll}")
endif()
