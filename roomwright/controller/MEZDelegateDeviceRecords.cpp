#include "roomwright/controller/MEZDelegate.h"

void MEZDelegate::restoreGuiState() {}
