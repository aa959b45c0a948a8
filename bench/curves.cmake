# One recompute of the overview and of the time-domain view of a synthetic
# 16-loudspeaker, 8-position measurement (the views recompute on the message thread);
# FFTW is the overview's anchor only.
zeq_bench(bench_curves SOURCES curves_bench.cpp
          LIBS zeq_synthetic_measurement PkgConfig::FFTW3F)
target_include_directories(bench_curves PRIVATE ${PROJECT_SOURCE_DIR}/tests)
