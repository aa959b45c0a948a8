#include "roomwright/controller/MEZDelegate.h"

juce::ApplicationCommandTarget* MEZDelegate::getNextCommandTarget()
{
    return nullptr;
}

void MEZDelegate::getAllCommands(juce::Array<juce::CommandID>&) {}

void MEZDelegate::getCommandInfo(juce::CommandID, juce::ApplicationCommandInfo&) {}

bool MEZDelegate::perform(const InvocationInfo&)
{
    return false;
}
