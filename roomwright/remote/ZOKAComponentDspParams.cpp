// The parameter-file transfer with the DSP application: the file sent in
// chunks, and the chunks it sends received into the exchange folder.
#include "roomwright/remote/ZOKAComponent.h"

#include "roomwright/controller/DspParamsExchange.h"
#include "ui/ExternalText.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

namespace
{
constexpr int kReadsPerChunk = 100;
constexpr int kReadSize = 64;          // fgets: at most 63 characters and the zero
constexpr int kChunkBuffer = 6400;     // 100 reads of 63 and the zero
constexpr juce::uint32 kChunkPauseMs = 1;
constexpr juce::uint32 kStopPauseMs = 100;

const char* const kCannotOpen = "Error: could not open temporary file for sending parameters.";
} // namespace

void ZOKAComponent::sendDspParams()
{
    connectDsp();
    // An older file in the folder must not go out in place of this one.
    const std::string folder = dspParamsExchangeFolder();
    if (folder.empty() || delegate->writeDspParamsFile() != 0) {
        showZokaAlert(kCannotOpen);
        return;
    }
    sendDspParamsFile(juce::File(folder).getChildFile(dspParamsSendFileName));
}

bool ZOKAComponent::sendDspParamsFile(const juce::File& file)
{
    connectDsp();
    FILE* in = fopen(file.getFullPathName().toRawUTF8(), "r");
    if (in == nullptr) {
        showZokaAlert(kCannotOpen);
        return false;
    }
    sendDspInt("/corvastic/dsp_params_start", 1);
    char chunk[kChunkBuffer];
    int chunks = 0;
    for (bool last = false; !last;) {
        size_t length = 0;
        // A read that meets the end ends this batch; a long line takes several reads.
        for (int r = 0; r < kReadsPerChunk && !last; ++r) {
            if (fgets(chunk + length, kReadSize, in) == nullptr)
                last = true;
            else
                length += strlen(chunk + length);
        }
        sendDspChunk(externalText(chunk, length));
        ++chunks;
        juce::Time::waitForMillisecondCounter(juce::Time::getMillisecondCounter() + kChunkPauseMs + 1);
    }
    fclose(in);
    juce::Time::waitForMillisecondCounter(juce::Time::getMillisecondCounter() + kStopPauseMs + 1);
    sendDspInt("/corvastic/dsp_params_stop", chunks);
    return true;
}

void ZOKAComponent::closeReceiveFile(bool keep)
{
    if (receiveFile == nullptr)
        return;
    const bool written = fclose(receiveFile) == 0;
    receiveFile = nullptr;
    const juce::String part = receivePartFile.getFullPathName();
    const juce::File target = receivePartFile.getSiblingFile(dspParamsReceiveFileName);
    // rename replaces whatever stands at the name, a link included, without following it.
    if (!(keep && written && rename(part.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0))
        unlink(part.toRawUTF8());
    receivePartFile = juce::File();
}

void ZOKAComponent::receiveDspParams(const juce::OSCMessage& message)
{
    connectDsp();
    const juce::String address = message.getAddressPattern().toString();
    const bool oneInt = message.size() == 1 && message[0].isInt32();
    if (address == "/corvastic/dsp_params_start" && oneInt) {
        closeReceiveFile(false);
        const std::string folder = dspParamsExchangeFolder();
        if (folder.empty())
            return;
        // A new file of ours: created exclusively, so nothing planted is followed.
        std::string name = folder + "/dsp_params_receive_XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd < 0)
            return;
        receiveFile = fdopen(fd, "wb");
        if (receiveFile == nullptr) {
            close(fd);
            unlink(name.c_str());
            return;
        }
        receivePartFile = juce::File(name);
        receivedBytes = 0;
        receivedChunks = 0;
    } else if (address == "/corvastic/dsp_params_stop" && oneInt) {
        closeReceiveFile(message[0].getInt32() == receivedChunks);
    } else if (address == "/corvastic/dsp_params_ack" && oneInt) {
        const int status = message[0].getInt32();
        if (status == 0)
            showZokaAlert("Error: transmission of dsp_params was not successful.");
        else if (status == -1)
            showZokaAlert("Error: transmitted dsp_params could not be read.");
    } else if (address == "/corvastic/dsp_params" && message.size() == 1 && message[0].isString()
               && receiveFile != nullptr) {
        const juce::String text = message[0].getString();
        const size_t bytes = text.getNumBytesAsUTF8();
        if (receivedBytes + (long)bytes > kMaxReceiveBytes) {
            fprintf(stderr, "dsp_params: a received file beyond %ld bytes was dropped\n", kMaxReceiveBytes);
            closeReceiveFile(false);
            return;
        }
        if (fwrite(text.toRawUTF8(), 1, bytes, receiveFile) != bytes) {
            closeReceiveFile(false);
            return;
        }
        receivedBytes += (long)bytes;
        ++receivedChunks;
    }
}
