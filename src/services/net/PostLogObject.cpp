/*
 * Posts the current body, form-encoded, to the fixed URL with a 30-second limit and a bounded
 * answer. When it posts, it tags the reply from that body, either with the uploaded log's name or
 * with a quit mark. onReplyFinished reads the tags: a successful log upload sets SubmitYN in that
 * file under the log folder, and an offline report sets m_bQuitDone and emits quitReportAnswered
 * whatever the outcome. Because tags live on each reply, a new setBody does not affect posts
 * already in flight.
 */
#include "services/net/PostLogObject.h"

#include "platform/BoundedAnswer.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/core/LogCategories.h"
#include "services/core/MyIni.h"
#include "services/core/SettingsKeys.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QUrl>

namespace {

// These dynamic properties are set on each reply, so several posts in flight each keep their own
// tags.
const char *const kFileNameProperty = "fileName";
const char *const kQuitProperty = "Quit";
constexpr int kTimeoutMs = 30000;

} // namespace

PostLogObject::PostLogObject(QObject *parent, const QString &url, const QByteArray &body)
    : QObject(parent)
    , m_sUrl(url)
    , m_baBody(body)
{
    // The posts carry the machine's address: a redirect to another host does not take it along.
    m_nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QString PostLogObject::uploadedLogName(const QByteArray &body)
{
    const QString text = QString::fromUtf8(body);
    if (!text.contains(QLatin1String("fileName=")))
        return QString();
    // For "x=1&fileName=app.log&y=2" the parts are "x=1&" and "app.log&y=2", giving "app.log". For
    // "fileName=abc" the result is "abc.log". When "fileName=" ends the body, the empty tail is
    // skipped, only one part remains, and the result is empty.
    const QStringList parts =
        text.split(QStringLiteral("fileName="), Qt::SkipEmptyParts, Qt::CaseInsensitive);
    if (parts.size() < 2)
        return QString();
    const QStringList nameParts = parts.last().split(QStringLiteral(".log"));
    if (nameParts.isEmpty())
        return QString();
    return nameParts.first() + QLatin1String(".log");
}

void PostLogObject::post()
{
    QNetworkRequest request{QUrl(m_sUrl)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The length is set from the body that will be posted next.
    request.setHeader(QNetworkRequest::ContentLengthHeader, m_baBody.size());
    // The quit waits for the offline report's answer: a silent or dripping server must end it,
    // not hold it.
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply *reply = m_nam.post(request, m_baBody);
    kvrnet::boundAnswer(reply);
    kvrnet::setDeadline(reply, kTimeoutMs);

    const QString logName = uploadedLogName(m_baBody);
    // A body containing "fileName=" is never tagged as a quit. One whose name comes out empty gets
    // no tag at all.
    if (m_baBody.contains("fileName=")) {
        if (!logName.isEmpty())
            reply->setProperty(kFileNameProperty, logName);
    } else if (isQuitReport(m_baBody)) {
        reply->setProperty(kQuitProperty, QStringLiteral("1"));
    }
    connect(reply, &QNetworkReply::finished, this, &PostLogObject::onReplyFinished);
}

bool PostLogObject::isQuitReport(const QByteArray &body)
{
    return body.contains("type=online&live=0");
}

void PostLogObject::quitReportFailed()
{
    qCDebug(lcNet).noquote() << "the offline report's key request failed: the report is not sent";
    // The flag is set before the emit, so slots that check isQuitDone see true.
    m_bQuitDone = true;
    emit quitReportAnswered();
}

void PostLogObject::onReplyFinished()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    const bool quit = reply->property(kQuitProperty).toString() == QLatin1String("1");
    // Told once the answer has been handled, whichever way it went.
    const auto answered = qScopeGuard([this, quit] {
        if (quit)
            emit quitReportAnswered();
    });
    if (reply->error() == QNetworkReply::NoError) {
        const auto headers = reply->rawHeaderPairs();
        for (const auto &header : headers)
            qCDebug(lcNet).noquote() << "返回Header:---------" << header.first << ":" << header.second;
        if (quit)
            m_bQuitDone = true;
        const QString fileName = reply->property(kFileNameProperty).toString().trimmed();
        if (!fileName.isEmpty()) {
            qCDebug(lcNet).noquote() << "POST提交返回信息:------------"
                                     << "fileName:" << fileName;
            const auto onFailure = [function = Q_FUNC_INFO] {
                qCDebug(lcNet).noquote() << function << "------异常 切换它的SubmitYN为1";
            };
            g_guarded(kNoDayLogEntry, onFailure, [&] {
                // The name comes from the body we built ourselves; still, only a plain file name
                // inside the log folder is ever marked.
                if (!g_sLogDir.isEmpty() && !fileName.contains(QLatin1Char('/')) &&
                    fileName != QLatin1String("..")) {
                    MyIni ini(nullptr, g_sLogDir + QLatin1Char('/') + fileName);
                    ini.setValue(LogKeys::kSubmitted, QStringLiteral("1"));
                }
            });
        }
    } else {
        if (quit)
            m_bQuitDone = true;
        qCDebug(lcNet).noquote() << "postObj 请求错误:" << reply->error();
    }
    reply->deleteLater();
}
