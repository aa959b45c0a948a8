# What the device answers, above the frame layer: a script answers every
# request through a stand-in driver in the fuzzer's own process.
if(ZEQ_FUZZ)
  add_library(zeq_script_ftd2xx SHARED ${CMAKE_CURRENT_LIST_DIR}/script_driver.cpp)
  target_include_directories(zeq_script_ftd2xx PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(zeq_script_ftd2xx PRIVATE device)
  set_target_properties(zeq_script_ftd2xx PROPERTIES EXCLUDE_FROM_ALL ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endif()
zeq_fuzz(device_reply_fuzz SOURCES reply_fuzz.cpp LIBS device)
if(TARGET device_reply_fuzz)
  target_compile_definitions(device_reply_fuzz PRIVATE ZEQ_SCRIPT_DRIVER="$<TARGET_FILE:zeq_script_ftd2xx>")
  add_dependencies(device_reply_fuzz zeq_script_ftd2xx)
endif()
# Its seeds are what the simulated device answers: build
# device_reply_fuzz_seeds and run it on tests/fuzz/corpus/device_reply_fuzz.
add_executable(device_reply_fuzz_seeds EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/reply_fuzz_seeds.cpp)
target_include_directories(device_reply_fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(device_reply_fuzz_seeds PRIVATE device zeq_sim)
target_compile_definitions(device_reply_fuzz_seeds PRIVATE ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>")
add_dependencies(device_reply_fuzz_seeds zeq_ftd2xx)
