zeq_bench(bench_convolver SOURCES convolver_bench.cpp LIBS render PkgConfig::FFTW3F)
