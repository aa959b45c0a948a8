# Full-size firmware uploads against the simulated device with real waits:
# blocks per second beside the 115200-baud line rate.
if(NOT TARGET zeq_sim)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/peers/zeq-sim ${CMAKE_CURRENT_BINARY_DIR}/zeq-sim)
endif()
zeq_bench(bench_setwright_firmware SOURCES setwright_firmware_bench.cpp LIBS device zeq_sim)
target_include_directories(bench_setwright_firmware PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_setwright_firmware PRIVATE ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>")
add_dependencies(bench_setwright_firmware zeq_ftd2xx)
