# sdf-atlas's own parts: fields against an outline truth, the charset, the packing, in process;
# the program's command line, failures, pages and determinism from the outside.
add_executable(atlas_core_tests atlas_field_test.cpp atlas_charset_test.cpp
                                atlas_packing_test.cpp)
target_link_libraries(atlas_core_tests PRIVATE atlas_core GTest::gtest_main)
gtest_discover_tests(atlas_core_tests)

add_test(NAME AtlasCommand.UsageFailuresAndThreads
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/atlas_cli_test.sh $<TARGET_FILE:sdf-atlas>)
