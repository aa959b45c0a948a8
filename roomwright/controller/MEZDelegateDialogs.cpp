#include "roomwright/controller/MEZDelegate.h"

bool MEZDelegate::askToSaveChanges()
{
    return true;
}

void MEZDelegate::editPresets(int) {}

void MEZDelegate::copyPresets() {}

void MEZDelegate::showAboutBox() {}
