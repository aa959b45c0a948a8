# What the pages and the toolkit may include.
zeq_test(roomwright_layering SOURCES LayeringTest.cpp LABELS unit)
