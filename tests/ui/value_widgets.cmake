# Value formatter, axis transformations, the value widgets and the page viewport of the UI toolkit.
zeq_test(ui_string_formater SOURCES OV_StringFormater_test.cpp LIBS ui LABELS unit)
zeq_test(ui_log_transformation SOURCES LogTransformation_test.cpp LIBS ui LABELS unit)
zeq_test(ui_label_value SOURCES LabelValue_test.cpp LIBS ui LABELS unit JUCE)
zeq_test(ui_double_slider SOURCES DoubleSlider_test.cpp LIBS ui LABELS gui JUCE)
zeq_test(ui_slider_with_end_points SOURCES SliderWithEndPoints_test.cpp LIBS ui LABELS unit JUCE)
zeq_test(ui_multistate_button SOURCES MultistateButton_test.cpp LIBS ui X11 LABELS gui JUCE
         ALONE MultistateButton_test.cpp)
zeq_test(ui_value_entry SOURCES ValueEntryLabelTest.cpp LIBS ui LABELS gui JUCE)
zeq_test(ui_minimum_size_viewport SOURCES MinimumSizeViewportTest.cpp LIBS ui LABELS gui JUCE)
