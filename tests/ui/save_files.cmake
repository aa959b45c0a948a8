# What every save of both programs shares: the name it writes to, and its
# lock on that file with the removal of what saves cut short left.
zeq_test(save_file_extension SOURCES SaveFileExtensionTest.cpp LIBS zeq_test_dialogs LABELS unit JUCE)
zeq_test(named_file SOURCES NamedFileTest.cpp LIBS ui LABELS unit JUCE)
zeq_test(save_lock SOURCES SaveLockTest.cpp LIBS ui LABELS unit threads JUCE)
# A program of its own: it interposes the C library's calls to refuse them.
zeq_test(save_lock_refusals SOURCES SaveLockRefusalsTest.cpp OWN_PROGRAM LIBS ui ${CMAKE_DL_LIBS} LABELS unit JUCE)
