# Idle wake-ups of both programs against a bare toolkit window: the window
# program, and the script that measures all three (copied as bench_idle_wakeups,
# which scripts/bench runs with the other benchmarks).
add_executable(idle_window IdleWindow.cpp)
target_link_libraries(idle_window PRIVATE zeq_juce)
zeq_bench_target(idle_window)
set(ZEQ_IDLE_WINDOW $<TARGET_FILE:idle_window>)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/bench_idle_wakeups
     INPUT ${CMAKE_CURRENT_SOURCE_DIR}/idle_wakeups.sh
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_custom_target(bench_idle ALL DEPENDS idle_window roomwright setwright)
zeq_bench_target(bench_idle)
