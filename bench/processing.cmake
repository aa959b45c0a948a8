zeq_bench(bench_processing SOURCES processing_bench.cpp LIBS roomwright_lib PkgConfig::FFTW3F)
target_include_directories(bench_processing PRIVATE ${PROJECT_SOURCE_DIR})
