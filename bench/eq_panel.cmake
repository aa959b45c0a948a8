# One not-final frequency step of the equaliser panel on a cell linked across
# 16 loudspeakers: offline, and against the simulated device.
if(NOT TARGET zeq_sim)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/peers/zeq-sim ${CMAKE_CURRENT_BINARY_DIR}/zeq-sim)
endif()
zeq_bench(bench_eq_panel SOURCES eq_panel_bench.cpp
          LIBS zeq_synthetic_measurement zeq_sim)
target_include_directories(bench_eq_panel PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_eq_panel PRIVATE ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>")
add_dependencies(bench_eq_panel zeq_ftd2xx)
