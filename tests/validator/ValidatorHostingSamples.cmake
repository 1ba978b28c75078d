# Replaces the SDK's hosting samples list inside the build tree's copy of the SDK: only the
# validator is added. The other hosting samples need GUI toolkits that this project does not use.
if(ANDROID)
    return()
endif()

add_subdirectory(validator)
