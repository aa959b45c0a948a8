zeq_test(scripted_dialogs_test SOURCES ScriptedDialogsTest.cpp LIBS zeq_test_dialogs LABELS gui JUCE)
zeq_test(inline_task_runner_test SOURCES InlineTaskRunnerTest.cpp LIBS zeq_test_dialogs LABELS gui JUCE)
