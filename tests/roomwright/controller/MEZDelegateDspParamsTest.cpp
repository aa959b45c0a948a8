// The controller's parameter-exchange file: the applied mixer lands in the
// private exchange folder and the last data folder stays what it was.
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DspParamsExchange.h"
#include "roomwright/controller/MEZDelegate.h"
#include "support/AppServices.h"

#include <gtest/gtest.h>

#include <iniparser.h>

#include <cstdlib>

// Runs writeDspParamsFile with TMPDIR pointed at a folder of the test's own and reads the result
// back with iniparser. The value must come from currentMixer, the file must lie in one subfolder
// of that directory, and the remembered data folder must not move.
TEST(MEZDelegateDspParams, AppliedMixerGoesToThePrivateFolderOnly)
{
    AppServices services;
    MEZDelegate delegate;
    const juce::File tmp = services.getHome().getChildFile("tmp");
    ASSERT_TRUE(tmp.createDirectory());
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied into a string before setenv, since the pointer getenv returned may no longer hold the
    // old value afterwards.
    const std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
    setenv("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);

    const juce::File data = services.getHome().getChildFile("projects");
    ASSERT_TRUE(data.createDirectory());
    services.getPreferences().setLastDataFileDirectory(data);
    currentMixer.delay_trim[2] = 12.25f;
    delegate.project.mixer.delay_trim[2] = -1; // the working copy is not what is sent

    EXPECT_EQ(delegate.writeDspParamsFile(), 0);
    const juce::File folder(dspParamsExchangeFolder());
    EXPECT_EQ(folder.getParentDirectory(), tmp);
    // One entry in all: the exchange folder itself, with nothing written loose beside it.
    EXPECT_EQ(tmp.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    const juce::File sent = folder.getChildFile(dspParamsSendFileName);
    ASSERT_TRUE(sent.existsAsFile());
    dictionary* d = iniparser_load(sent.getFullPathName().toRawUTF8());
    ASSERT_NE(d, nullptr);
    // 12.25 is exact in binary, so six printed decimals give 12.250000.
    EXPECT_STREQ(iniparser_getstring(d, "dsp_params:delay_trim_2", ""), "12.250000");
    iniparser_freedict(d);
    EXPECT_EQ(services.getPreferences().getLastDataFileDirectory(), data);

    if (oldTmp != nullptr)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}
