#pragma once

// A loopback https server for the tests that need a hop over https, which the fake service does
// not speak: it answers every request with one fixed answer (status line, headers and body as
// given) and counts the requests. Its certificate is a self-signed one for 127.0.0.1; the test
// process takes any certificate (acceptTestCertificates), which only the test's own clients see.
// Runs on the thread that made it, while that thread's event loop runs.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QString>
#include <QTcpSocket>

class TlsAnswerServer : public QObject
{
public:
    TlsAnswerServer()
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(kCertificate));
        config.setPrivateKey(QSslKey(kKey, QSsl::Ec));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(config);
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &TlsAnswerServer::accept);
    }

    // The https engine is there and the server listens on 127.0.0.1.
    bool start() { return QSslSocket::supportsSsl() && m_server.listen(QHostAddress::LocalHost); }
    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort()); }

    // 200 with the body, or a redirect to `location`.
    void answerWith(const QByteArray &body, const QByteArray &contentType = "application/octet-stream")
    {
        m_answer = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
                   "\r\nContent-Length: " + QByteArray::number(body.size()) +
                   "\r\nConnection: close\r\n\r\n" + body;
    }
    void redirectTo(const QByteArray &location, int status = 302)
    {
        m_answer = "HTTP/1.1 " + QByteArray::number(status) + " Moved\r\nLocation: " + location +
                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }

    // Its certificate (PEM), for a client that trusts only it.
    static QByteArray certificatePem() { return QByteArray(kCertificate); }

    // The request lines ("GET /path HTTP/1.1") in the order they came.
    const QList<QByteArray> &requests() const { return m_requests; }

    // The test process's clients take any certificate from now on.
    static void acceptTestCertificates()
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        QSslConfiguration::setDefaultConfiguration(config);
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                QByteArray &head = m_heads[socket];
                head += socket->readAll();
                const qsizetype end = head.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                m_requests << head.left(head.indexOf("\r\n"));
                m_heads.remove(socket);
                socket->write(m_answer);
                socket->disconnectFromHost();
            });
        }
    }

    static constexpr char kCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUNuITu9kpXuD2RFdFmJMZKW6wF3EwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNTAwNTM1NloYDzIxMjYxMTIx
MDA1MzU2WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATDMuR9t17/rIlqRPhDuPM2uMJZq+xQYfu1aGzko8p2tHi2RA1yya64
oMNOT5WHJbvWkcL+0woDYVIBACMKobdXo2QwYjAdBgNVHQ4EFgQU0in69OvXN1/a
18bcwxEJNSXDnE4wHwYDVR0jBBgwFoAU0in69OvXN1/a18bcwxEJNSXDnE4wDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQCdN0TJQI7UQMM67oEwKGurTHqXx/MPZqAeqwpz1TIYngIgAbvEmWYW/3UWanP7
lJLEpRkKUbew7I+lnvcx/llCS9s=
-----END CERTIFICATE-----
)";
    static constexpr char kKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgqZqSNIZljzyd/hin
Ebmq17d3rbeRM7PYb+vbZr82jSChRANCAATDMuR9t17/rIlqRPhDuPM2uMJZq+xQ
Yfu1aGzko8p2tHi2RA1yya64oMNOT5WHJbvWkcL+0woDYVIBACMKobdX
-----END PRIVATE KEY-----
)";

    QSslServer m_server;
    QByteArray m_answer;
    QHash<QTcpSocket *, QByteArray> m_heads;
    QList<QByteArray> m_requests;
};
