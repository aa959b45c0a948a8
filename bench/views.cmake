# The Overview view's update and one paint with its 21 curves.
zeq_bench(bench_views SOURCES views_bench.cpp
          LIBS zeq_synthetic_measurement)
target_include_directories(bench_views PRIVATE ${PROJECT_SOURCE_DIR}/tests)
