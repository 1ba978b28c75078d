# Tests on the programs of project/ClientTargets.cmake (built by the fuzzer's project): the
# crafted-tail table under AddressSanitizer, and a short bounded fuzzing run of whole component
# states. Included by this folder's CMakeLists.txt.
add_test(NAME state_tail_asan
    COMMAND "${TARNWICK_FUZZ_BINARY_DIR}/tarnwick_state_tail_table" --gtest_brief=1)
set_tests_properties(state_tail_asan PROPERTIES
    TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1")

add_test(NAME state_tail_fuzz
    COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/run_state_tail_fuzz.sh"
        "${TARNWICK_FUZZ_BINARY_DIR}/tarnwick_state_tail_fuzzer"
        "${TARNWICK_FUZZ_BINARY_DIR}/tarnwick_state_tail_table"
        "${PROJECT_SOURCE_DIR}/tests/fixtures"
        "${CMAKE_CURRENT_BINARY_DIR}/tail-run"
        "${CMAKE_CURRENT_SOURCE_DIR}/state_tail.dict")
set_tests_properties(state_tail_fuzz PROPERTIES TIMEOUT 300)
