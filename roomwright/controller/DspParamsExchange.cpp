// The parameter-exchange files and their private folder.
#include "roomwright/controller/DspParamsExchange.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/zeq_safe_file.h"
#include "roomwright/project/MixerSerialisation.h"

const char* const dspParamsSendFileName = "dsp_params_send_tmp.txt";
const char* const dspParamsReceiveFileName = "dsp_params_receive_tmp.txt";

namespace {

// The folder is ours alone: a real folder (not a link), owned by this user,
// with no rights for group or others.
bool isPrivateFolder(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

int writeSection(FILE* file, void* context)
{
    return writeDspParamsSection(*static_cast<const MixerState*>(context), file);
}

} // namespace

std::string dspParamsExchangeFolder()
{
    const char* tmp = getenv("TMPDIR");
    std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string folder = base + "/roomwright-" + std::to_string((unsigned long)geteuid());
    struct stat made;
    if (mkdir(folder.c_str(), 0700) == 0) {
        // Whatever the umask took away from us; no change where none did.
        if (stat(folder.c_str(), &made) == 0 && (made.st_mode & 0777) != 0700)
            chmod(folder.c_str(), 0700);
    } else if (errno != EEXIST)
        return std::string();
    return isPrivateFolder(folder) ? folder : std::string();
}

int writeDspParamsSendFile(const MixerState& mixer)
{
    std::string folder = dspParamsExchangeFolder();
    if (folder.empty())
        return 1;
    std::string path = folder + "/" + dspParamsSendFileName;
    int rc = zeq_safe_save(path.c_str(), writeSection, const_cast<MixerState*>(&mixer));
    if (rc == 0)
        return 0;
    // An older file would otherwise be sent in place of this one.
    unlink(path.c_str());
    return rc == 1 || rc == 5 ? rc : 1;
}
