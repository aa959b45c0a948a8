/*
 * Builds the list of likely causes as one string, passing the driver library's name through
 * externalText before joining it in.
 */
#include "ui/CannotConnectMessage.h"

#include "device/zeq_ftdi.h"
#include "ui/ExternalText.h"

juce::String cannotConnectMessage(const juce::String& otherProgram)
{
    return "Possible reasons:\n- the USB-serial driver library is not installed ("
           + externalText(zeq_ftdi_library_name())
           + ";\n  ZEQ_D2XX_LIBRARY can name another file)\n- ZEQ is not connected\n- " + otherProgram + " is open";
}
