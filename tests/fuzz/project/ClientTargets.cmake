# The framework's VST3 client with the whole product, compiled with AddressSanitizer and fuzzing
# coverage into one static library (built once), and two programs on it that hand component states
# to the client's IComponent::setState: the crafted-tail table (GoogleTest) and a libFuzzer target.
# Included by this folder's CMakeLists.txt, which provides the framework's module targets,
# fuzz_flags and TARNWICK_SOURCE_DIR.
find_package(GTest REQUIRED)

file(GLOB client_product_sources CONFIGURE_DEPENDS
    "${TARNWICK_SOURCE_DIR}/base/*.cpp"
    "${TARNWICK_SOURCE_DIR}/engine/*.cpp"
    "${TARNWICK_SOURCE_DIR}/editor/*.cpp")

add_library(tarnwick_client_asan STATIC
    ${client_product_sources}
    "${TARNWICK_SOURCE_DIR}/tests/fuzz/ClientComponent.cpp")

target_include_directories(tarnwick_client_asan PRIVATE "${TARNWICK_SOURCE_DIR}")

# The plug-in settings that the product's build gives the client (see the top-level CMakeLists.txt).
target_compile_definitions(tarnwick_client_asan PRIVATE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_STANDALONE_APPLICATION=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_CHECK_MEMORY_LEAKS=0
    JUCE_FORCE_USE_LEGACY_PARAM_IDS=0
    JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS=1
    TARNWICK_VENDOR_URL="https://www.brevoxa.com"
    JucePlugin_Name="Brevoxa Tarnwick"
    JucePlugin_Desc="Tarnwick"
    JucePlugin_Manufacturer="Brevoxa"
    JucePlugin_ManufacturerWebsite="https://www.brevoxa.com"
    JucePlugin_ManufacturerEmail=""
    JucePlugin_ManufacturerCode=0x42767861
    JucePlugin_PluginCode=0x57757078
    JucePlugin_IsSynth=0
    JucePlugin_WantsMidiInput=0
    JucePlugin_ProducesMidiOutput=0
    JucePlugin_IsMidiEffect=0
    JucePlugin_EditorRequiresKeyboardFocus=0
    JucePlugin_Version=1.0.0
    JucePlugin_VersionCode=0x10000
    JucePlugin_VersionString="1.0.0"
    JucePlugin_VSTUniqueID=JucePlugin_PluginCode
    JucePlugin_VSTCategory=kPlugCategEffect
    JucePlugin_Vst3Category="Fx"
    JucePlugin_VSTNumMidiInputs=16
    JucePlugin_VSTNumMidiOutputs=16
    JucePlugin_Enable_ARA=0
    JucePlugin_CFBundleIdentifier=com.Brevoxa.Tarnwick)

target_compile_options(tarnwick_client_asan PRIVATE ${fuzz_flags} -w)

target_link_libraries(tarnwick_client_asan PRIVATE
    juce::juce_audio_plugin_client_VST3
    juce::juce_audio_processors
    juce::juce_dsp
    tarnwick::system_libs)

# The programs use only the core and data-structure modules' headers, with the library's settings,
# and link the modules from the library instead of compiling them again.
function(tarnwick_add_client_program name)
    add_executable(${name} ${ARGN})
    target_include_directories(${name} PRIVATE "${TARNWICK_SOURCE_DIR}" "${TARNWICK_JUCE_DIR}/modules")
    target_compile_definitions(${name} PRIVATE
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_STANDALONE_APPLICATION=0
        JUCE_CHECK_MEMORY_LEAKS=0
        JUCE_MODULE_AVAILABLE_juce_core=1
        JUCE_MODULE_AVAILABLE_juce_data_structures=1
        JUCE_MODULE_AVAILABLE_juce_events=1)
    target_link_libraries(${name} PRIVATE tarnwick_client_asan)
endfunction()

tarnwick_add_client_program(tarnwick_state_tail_table "${TARNWICK_SOURCE_DIR}/tests/fuzz/StateTailTableMain.cpp")
target_compile_options(tarnwick_state_tail_table PRIVATE -O1 -g -fno-omit-frame-pointer -fsanitize=address)
target_link_options(tarnwick_state_tail_table PRIVATE -fsanitize=address)
target_link_libraries(tarnwick_state_tail_table PRIVATE GTest::gtest)

tarnwick_add_client_program(tarnwick_state_tail_fuzzer "${TARNWICK_SOURCE_DIR}/tests/fuzz/StateTailFuzzTarget.cpp")
target_compile_options(tarnwick_state_tail_fuzzer PRIVATE ${fuzz_flags})
target_link_options(tarnwick_state_tail_fuzzer PRIVATE -fsanitize=address,fuzzer)
