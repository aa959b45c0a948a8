# What every save of both programs shares: its lock on the file it replaces,
# with the removal of what saves cut short left.
zeq_test(save_lock SOURCES SaveLockTest.cpp LIBS ui LABELS unit threads JUCE)
