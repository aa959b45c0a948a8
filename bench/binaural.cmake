zeq_bench(bench_binaural SOURCES binaural_bench.cpp LIBS render)
