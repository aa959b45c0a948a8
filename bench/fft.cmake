zeq_bench(bench_fft SOURCES fft_bench.cpp LIBS common PkgConfig::FFTW3F)
