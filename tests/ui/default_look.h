// Both programs' looks, and one made the process default as each program's
// window makes it, for tests of the toolkit's own boxes and choosers.
#pragma once

#include "ui/CORVASTICLookAndFeel.h"

namespace {

struct Look
{
    CORVASTICLookAndFeel::Variant variant;
    const char* name;
};
const Look looks[] = { { CORVASTICLookAndFeel::Variant::roomwright, "roomwright" },
                       { CORVASTICLookAndFeel::Variant::setwright, "setwright" } };

struct DefaultLook
{
    explicit DefaultLook(CORVASTICLookAndFeel::Variant v) : lf(v) { juce::LookAndFeel::setDefaultLookAndFeel(&lf); }
    ~DefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }
    CORVASTICLookAndFeel lf;
};

} // namespace
