zeq_test(harness_audio_loopback SOURCES audio_loopback_test.cpp
         LIBS jack_loopback PkgConfig::PORTAUDIO LABELS audio)
zeq_test(harness_gui_render SOURCES gui_render_test.cpp JUCE LABELS gui)
