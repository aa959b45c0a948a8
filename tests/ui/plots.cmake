# The two-dimensional plot and the graph display, against the controller offline.
zeq_test(ui_graph_display SOURCES GraphDisplayTest.cpp LIBS roomwright_lib LABELS gui JUCE)
zeq_test(ui_data_display_2d SOURCES DataDisplay2DTest.cpp LIBS roomwright_lib zeq_synthetic_measurement zeq_test_dialogs
         LABELS gui JUCE)
set_property(TEST ui_graph_display ui_data_display_2d
             APPEND PROPERTY ENVIRONMENT "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
# The fast drawing of dense curves against the plain stroke.
zeq_test(ui_column_spans SOURCES ColumnSpansTest.cpp LIBS roomwright_lib LABELS gui JUCE)
