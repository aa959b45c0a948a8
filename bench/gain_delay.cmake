# One gain value change on a channel strip linked to the 15 others, with a
# 16-loudspeaker x 32-position measurement loaded: offline, and against the
# simulated device (the link writes included).
if(NOT TARGET zeq_sim)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/peers/zeq-sim ${CMAKE_CURRENT_BINARY_DIR}/zeq-sim)
endif()
zeq_bench(bench_gain_delay SOURCES gain_delay_bench.cpp
          LIBS zeq_synthetic_measurement zeq_sim)
target_include_directories(bench_gain_delay PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_gain_delay PRIVATE ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>")
add_dependencies(bench_gain_delay zeq_ftd2xx)
