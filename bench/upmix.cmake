zeq_bench(bench_upmix SOURCES upmix_bench.cpp LIBS render)
