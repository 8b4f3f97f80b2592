# The kept fuzz corpus, replayed through each target by a plain main: a
# program in any build without the fuzzer (the Windows build too, whose tests
# run it under the emulator, wine), a test with the corpus directory as its
# argument.
set(ROWSHARE_REPLAY_TARGETS matrix_file command_line dos_text fixed_point)
foreach(target ${ROWSHARE_REPLAY_TARGETS})
  add_executable(replay_${target} ${PROJECT_SOURCE_DIR}/fuzz/${target}_target.cpp
                 ${PROJECT_SOURCE_DIR}/fuzz/fuzz_support.cpp ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_include_directories(replay_${target} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  target_link_libraries(replay_${target} PRIVATE rowshare_outcome_check)
endforeach()

enable_testing()
foreach(target ${ROWSHARE_REPLAY_TARGETS})
  add_test(NAME FuzzCorpus.${target}
           COMMAND replay_${target} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${target})
endforeach()
