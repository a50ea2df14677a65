/*
 * Gives the fuzz targets their once-per-process set-up: an application object with Qt's messages
 * silenced, a scratch folder for the run, a way to empty a folder, and a loopback HTTP server.
 * Each piece keeps its state in function-local statics, so only the first call does the work.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace fuzz {

void setUp()
{
    // The static's initialiser runs once, so later calls return at once; argc and argv are static
    // because QCoreApplication keeps references to them.
    static const bool done = [] {
        static int argc = 1;
        static char name[] = "kvrfuzz";
        static char *argv[] = {name, nullptr};
        // Lives for the whole run, as the program's own application object does.
        new QCoreApplication(argc, argv);
        if (qEnvironmentVariableIsEmpty("KVR_FUZZ_VERBOSE"))
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    (void)done;
}

QString scratchDir()
{
    static QTemporaryDir dir;
    return dir.path();
}

void emptyFolder(const QString &folder)
{
    QDir dir(folder);
    dir.removeRecursively();
    QDir().mkpath(folder);
}

quint16 serveAnswers(const QByteArray *answer)
{
    static QTcpServer server;
    // Only the first call's answer pointer is captured, so later calls share that buffer and
    // whatever it holds when a request arrives.
    static const bool listening = [answer] {
        if (!server.listen(QHostAddress::LocalHost))
            return false;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [answer] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
                    // Waits for the blank line that ends the request head; the "answered" flag
                    // stops a later read from writing the answer a second time.
                    if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    socket->write(*answer);
                    socket->disconnectFromHost();
                });
            }
        });
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        return true;
    }();
    return listening ? server.serverPort() : 0;
}

} // namespace fuzz
