# Included from tests/CMakeLists.txt: the fuzz targets (tests/fuzz, a clang
# build of their own) built once and each run for a few thousand inputs from
# its seed corpus; label fuzz. Builds with sanitizer flags of their own skip
# them, since the targets carry AddressSanitizer and UBSan already.
if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(TARNWICK_FUZZ_DIR ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
  set(TARNWICK_FUZZ_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/fuzz.sh)
  add_test(NAME fuzz_build COMMAND ${TARNWICK_FUZZ_SCRIPT} --build-only --build-dir ${TARNWICK_FUZZ_DIR})
  set_tests_properties(fuzz_build PROPERTIES LABELS fuzz FIXTURES_SETUP fuzz_targets TIMEOUT 1800)
  foreach(target settings json version_file version_args control)
    add_test(NAME fuzz_${target}
      COMMAND ${TARNWICK_FUZZ_SCRIPT} --no-build --build-dir ${TARNWICK_FUZZ_DIR} --runs 4000 ${target})
    set_tests_properties(fuzz_${target} PROPERTIES LABELS fuzz FIXTURES_REQUIRED fuzz_targets TIMEOUT 600)
  endforeach()
endif()
