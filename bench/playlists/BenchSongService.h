#pragma once

// For the download benchmarks: songs the download check takes, and the fake web service serving
// them from another process (the fakeservice-server program, whose path the benchmark is built
// with as FAKESERVICE_SERVER), so that none of the service's work is counted as the client's.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace benchsongs {

// An mp3 as far as the tag reader looks: MPEG-1 layer III frames at 128 kbit/s, 44.1 kHz (417
// bytes each), their payloads a different pseudo-random stream for every seed.
inline QByteArray makeSong(int seed, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint64 state = 0x9e3779b97f4a7c15ULL * quint64(seed + 1);
    constexpr qsizetype kFrame = 417;
    for (qsizetype at = 0; at < size; ++at) {
        const qsizetype inFrame = at % kFrame;
        static const char header[4] = {char(0xff), char(0xfb), char(0x90), char(0x44)};
        if (inFrame < 4) {
            bytes[at] = header[inFrame];
            continue;
        }
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        bytes[at] = char(state >> 24);
    }
    return bytes;
}

// Starts the service on the fixtures in fixtureDir (its routes.txt) and returns the base address
// of its files host.
inline QString startService(QProcess &server, const QString &fixtureDir)
{
    server.setProgram(QStringLiteral(FAKESERVICE_SERVER));
    server.setArguments({QStringLiteral("--fixtures"), fixtureDir});
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start();
    if (!server.waitForStarted(10000))
        qFatal("cannot start %s", FAKESERVICE_SERVER);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        while (server.canReadLine()) {
            const QByteArray line = server.readLine().trimmed();
            if (line.startsWith("files "))
                return QString::fromLatin1(line.mid(6));
        }
        if (!server.waitForReadyRead(1000) && server.state() != QProcess::Running)
            break;
    }
    qFatal("the fake service did not come up");
    return QString();
}

} // namespace benchsongs
