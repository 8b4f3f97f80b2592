# The checks that the tests, the fuzz targets and the replays of the fuzz
# corpus share, built once as libraries: what a run's outcome must be
# (outcome_check), and the hints' properties over a matrix file read in memory
# (explained_file, hint_properties; a file in memory is made with
# memfd_create, so those are built on Linux alone).
add_library(rowshare_outcome_check STATIC ${PROJECT_SOURCE_DIR}/tests/outcome_check.cpp)
target_include_directories(rowshare_outcome_check PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(rowshare_outcome_check PUBLIC rowshare_core)

if(NOT WIN32)
  add_library(rowshare_hint_checks STATIC ${PROJECT_SOURCE_DIR}/tests/explained_file.cpp
              ${PROJECT_SOURCE_DIR}/tests/hint_properties.cpp)
  target_include_directories(rowshare_hint_checks PUBLIC ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(rowshare_hint_checks PUBLIC rowshare_core)
endif()
