#include "roomwright/controller/MEZDelegate.h"

void MEZDelegate::updateAuralizationFilters() {}

void MEZDelegate::updateHeadTrackerSettings() {}
