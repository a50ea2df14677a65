// The song download's handling of the song-file answer (httpDown): a loopback server in this
// process (fuzz::serveAnswers) answers the transfer with the input's raw HTTP answer (status line, headers
// and body, cut where the input ends) and closes the connection. Input: one byte of set-up, then the answer.
// The set-up's bit 0 leaves a partial file of 100 bytes from an earlier run (a resume, "Range: bytes=100-"),
// bit 1 has the song information tell a size of 64 bytes.
//
// Beyond not crashing, what must hold whatever the answer: the row ends exactly once; a finished
// row is a final file and no partial one, an unfinished row no final file; and a song is never
// finished when nothing told its length (no Content-Length, no Content-Range, no size from the
// song information), since Qt ends a cut chunked or packed answer without an error.

#include "FuzzServices.h"

#include "services/core/Globals.h"
#include "services/downloads/httpDown.h"
#include "services/seams/FixedFolderSeam.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QStandardItem>
#include <QTimer>

#include <cstdlib>

namespace {

QByteArray s_answer;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::ServicesInput oneInput;
    static FixedFolderSeam folders;
    static const quint16 port = [] {
        folders.m_sDownDir = fuzz::scratchDir() + QStringLiteral("/down");
        folders.m_sCacheDir = fuzz::scratchDir() + QStringLiteral("/cache");
        g_setFolderSeam(&folders);
        g_sLogDir = fuzz::scratchDir() + QStringLiteral("/log");
        g_bMainUrlOk = true;
        // Not the loopback server: no pre-request, no credentials.
        httpDown::setSongFileHost(QStringLiteral("http://down.vyoplayer.example"));
        return fuzz::serveAnswers(&s_answer);
    }();
    if (port == 0 || size < 1)
        return -1;
    const quint8 setup = data[0];
    s_answer = fuzz::bytes(data + 1, size - 1);
    fuzz::emptyFolder(folders.m_sDownDir);
    fuzz::emptyFolder(folders.m_sCacheDir);
    const QString temp = folders.m_sDownDir + QStringLiteral("/Title - Artist.vyd");
    const QString done = folders.m_sDownDir + QStringLiteral("/Title - Artist.mp3");
    if (setup & 1) {
        QFile partial(temp);
        check(partial.open(QIODevice::WriteOnly) && partial.write(QByteArray(100, 'p')) == 100);
    }

    _tag_downloadsonginfo_ record;
    record.title = QStringLiteral("Title");
    record.artist = QStringLiteral("Artist");
    QStandardItem item;
    auto *down = new httpDown;
    // A downloader lets itself go once it has ended: only one still here is deleted.
    const QPointer<httpDown> alive(down);
    down->m_pItem = &item;
    down->m_pRecord = &record;
    down->m_bBusy = true;
    down->setTransferTimeout(2000);
    int finished = 0;
    QEventLoop loop;
    QObject::connect(down, &httpDown::downFinished, &loop, [&] {
        ++finished;
        loop.quit();
    });
    // Far beyond the transfer's own time-out: only a download that never ends meets it.
    QTimer::singleShot(60000, &loop, [] { std::abort(); });
    down->dealwithIDResponse(QStringLiteral("http://127.0.0.1:%1/song.mp3").arg(port), (setup & 2) ? 64 : 0);
    if (finished == 0)
        loop.exec();
    // A second end would come from the event loop.
    QCoreApplication::processEvents();
    check(finished == 1);
    check(record.fin == QFile::exists(done));
    if (record.fin) {
        check(!QFile::exists(temp));
        // The head ends at the first empty line, as Qt reads it: a line may end with a bare "\n".
        const auto end = [](qsizetype at) { return at < 0 ? s_answer.size() : at; };
        const QByteArray head =
            s_answer.left(qMin(end(s_answer.indexOf("\n\r\n")), end(s_answer.indexOf("\n\n")))).toLower();
        check((setup & 2) || head.contains("content-length") || head.contains("content-range"));
    }
    delete alive.data();
    return 0;
}
