// The parameter-exchange file that the remote-tuning page sends.
#include "roomwright/controller/ControllerGlobals.h"
#include "roomwright/controller/DspParamsExchange.h"
#include "roomwright/controller/MEZDelegate.h"

int MEZDelegate::writeDspParamsFile()
{
    // The private exchange folder is not remembered as the last data folder:
    // the report, image and microphone-calibration choosers would open there.
    return writeDspParamsSendFile(currentMixer);
}
