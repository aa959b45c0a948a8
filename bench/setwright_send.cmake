# One single-value send of Setwright (an equaliser cell) against the simulated
# device, beside the bare link transaction it makes.
if(NOT TARGET zeq_sim)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/peers/zeq-sim ${CMAKE_CURRENT_BINARY_DIR}/zeq-sim)
endif()
zeq_bench(bench_setwright_send SOURCES setwright_send_bench.cpp LIBS setwright_lib zeq_sim)
target_include_directories(bench_setwright_send PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_setwright_send PRIVATE ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>")
add_dependencies(bench_setwright_send zeq_ftd2xx)
