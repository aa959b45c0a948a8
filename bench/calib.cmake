zeq_bench(bench_calib SOURCES calib_bench.cpp LIBS common)
