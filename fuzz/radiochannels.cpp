// The service's radio channel list (the GetFMClass answer), read by the presence client in one
// streaming pass of its own. Whatever the input, a refused list hands over no channel.

#include "FuzzServices.h"

#include "services/net/HttpObject.h"
#include "services/seams/MainWindowSeam.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::ServicesInput oneInput;
    QList<FmChannelInfo> channels{{QStringLiteral("old"), QStringLiteral("old")}};
    QString reason;
    const bool read = HttpObject::readRadioChannels(fuzz::bytes(data, size), &channels, &reason);
    if (!read && (!channels.isEmpty() || reason.isEmpty()))
        std::abort();
    return 0;
}
