# The Overview view's update and one paint with its 21 curves.
zeq_bench(bench_views SOURCES views_bench.cpp ${PROJECT_SOURCE_DIR}/tests/support/SyntheticMeasurement.cpp
          LIBS roomwright_lib)
target_include_directories(bench_views PRIVATE ${PROJECT_SOURCE_DIR}/tests)
