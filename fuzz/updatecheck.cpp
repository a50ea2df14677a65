// The update check's reading of the update server's XML answer, through g_checkUpdateManually:
// a loopback server in this process (fuzz::serveAnswers) answers the check's request with the
// input as the body.
// The check waits in its own event loop, which serves the connection too.

#include "FuzzServices.h"

#include "platform/UpdateShared.h"
#include "services/core/Globals.h"
#include "services/core/ProgramHelpers.h"
#include "services/downloads/UpdateCheck.h"

#include <QSettings>

namespace {

QByteArray s_answer;

bool setUpServer()
{
    const quint16 port = fuzz::serveAnswers(&s_answer);
    if (port == 0)
        return false;
    g_sAppDir = fuzz::scratchDir();
    QSettings config(g_sAppDir + QLatin1Char('/') + QString::fromUtf16(kvrupdate::kConfigFileName),
                     QSettings::IniFormat);
    const QString url = QStringLiteral("http://127.0.0.1:%1/update.xml").arg(port);
    config.setValue(QString::fromUtf16(kvrupdate::kKeyServerUrl), g_encryptString(url, 4096));
    config.setValue(QString::fromUtf16(kvrupdate::kKeySoftVer), QStringLiteral("2.5.1"));
    config.sync();
    g_setUpdateCheckTimeout(5000);
    return config.status() == QSettings::NoError;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::ServicesInput oneInput;
    static const bool ready = setUpServer();
    if (!ready)
        return -1;
    const QByteArray body = fuzz::bytes(data, size);
    s_answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // A manual check: every outcome reaches the dialog seam, none is silent.
    g_checkUpdateManually(false);
    return 0;
}
