# Opening the demo's measured project: load, processing, views and one paint,
# beside the FFT bound of its responses.
zeq_bench(bench_project_open SOURCES project_open_bench.cpp
          LIBS zeq_synthetic_measurement PkgConfig::FFTW3F)
target_include_directories(bench_project_open PRIVATE ${PROJECT_SOURCE_DIR}/tests)
