zeq_bench(bench_plot SOURCES plot_bench.cpp LIBS roomwright_lib)
