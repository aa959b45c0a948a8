# Look-and-feel of both programs: pixel probes of each drawing rule, and a
# gallery screenshot per variant.
zeq_test(look_and_feel_test SOURCES CORVASTICLookAndFeelTest.cpp LIBS ui X11 LABELS gui JUCE ALONE CORVASTICLookAndFeelTest.cpp)
