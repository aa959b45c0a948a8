# Setwright's sends against the simulated device: one single-value send (an
# equaliser cell) beside the bare link transaction it makes, and one frequency
# step of a cell linked across output strips of the Outputs page.
if(NOT TARGET zeq_sim)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/peers/zeq-sim ${CMAKE_CURRENT_BINARY_DIR}/zeq-sim)
endif()
foreach(bench setwright_send setwright_links)
  zeq_bench(bench_${bench} SOURCES ${bench}_bench.cpp LIBS setwright_lib zeq_sim)
  target_include_directories(bench_${bench} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(bench_${bench} PRIVATE ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>")
  add_dependencies(bench_${bench} zeq_ftd2xx)
endforeach()
