# A measurement store made in process and processed by the controller; the
# benchmarks use it too (bench/CMakeLists.txt includes this where the tests
# are not built).
add_library(zeq_synthetic_measurement STATIC ${CMAKE_CURRENT_LIST_DIR}/SyntheticMeasurement.cpp)
target_include_directories(zeq_synthetic_measurement PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(zeq_synthetic_measurement PUBLIC roomwright_lib)
