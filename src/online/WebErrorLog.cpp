#include "online/WebErrorLog.h"

#include "online/OnlineLog.h"
#include "services/core/DailyLog.h"
#include "services/core/SettingsKeys.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QWebEngineLoadingInfo>

namespace WebErrorLog {

namespace {

// The browser's network error numbers (net_error_list.h) that Qt has an error for; the others
// have none.
std::optional<QNetworkReply::NetworkError> engineError(int code)
{
    switch (code) {
    case -102: // CONNECTION_REFUSED
        return QNetworkReply::ConnectionRefusedError;
    case -100: // CONNECTION_CLOSED
    case -101: // CONNECTION_RESET
    case -324: // EMPTY_RESPONSE
        return QNetworkReply::RemoteHostClosedError;
    case -105: // NAME_NOT_RESOLVED
    case -137: // NAME_RESOLUTION_FAILED
        return QNetworkReply::HostNotFoundError;
    case -7:   // TIMED_OUT
    case -118: // CONNECTION_TIMED_OUT
        return QNetworkReply::TimeoutError;
    case -3: // ABORTED
        return QNetworkReply::OperationCanceledError;
    case -6: // FILE_NOT_FOUND
        return QNetworkReply::ContentNotFoundError;
    case -10: // ACCESS_DENIED
        return QNetworkReply::ContentAccessDenied;
    case -320: // INVALID_RESPONSE
    case -321: // INVALID_CHUNKED_ENCODING
    case -370: // INVALID_HTTP_RESPONSE
        return QNetworkReply::ProtocolFailure;
    case -21:  // NETWORK_CHANGED
    case -106: // INTERNET_DISCONNECTED
    case -109: // ADDRESS_UNREACHABLE
        return QNetworkReply::UnknownNetworkError;
    default:
        // The certificate errors.
        if (code <= -200 && code > -300)
            return QNetworkReply::SslHandshakeFailedError;
        return std::nullopt;
    }
}

} // namespace

QNetworkReply::NetworkError httpStatusError(int status)
{
    switch (status) {
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        if (status >= 500)
            return QNetworkReply::UnknownServerError;
        if (status >= 400)
            return QNetworkReply::UnknownContentError;
        return QNetworkReply::NoError;
    }
}

QString errorName(QNetworkReply::NetworkError error, const QString &errorText, const Labels &labels)
{
    switch (error) {
    case QNetworkReply::NoError:
        return QString();
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("ConnectionRefusedError");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("RemoteHostClosedError");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("HostNotFoundError");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("TimeoutError");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("OperationCanceledError");
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::UnknownContentError:
        return QStringLiteral("UnknownNetworkError");
    case QNetworkReply::ContentAccessDenied:
        return QStringLiteral("ContentAccessDenied");
    case QNetworkReply::ContentNotFoundError:
        return QLatin1String(labels.notFound);
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("ProtocolFailure");
    default:
        return QStringLiteral("%1 %2 %3").arg(QLatin1String(labels.unnamed)).arg(int(error)).arg(errorText);
    }
}

QString errorName(const QWebEngineLoadingInfo &info, const Labels &labels)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus ||
        info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
        return QString();
    // A load stopped before it ended, by the user or a newer load.
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus)
        return errorName(QNetworkReply::OperationCanceledError, info.errorString(), labels);
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return errorName(httpStatusError(info.errorCode()), info.errorString(), labels);
    if (const auto error = engineError(info.errorCode()))
        return errorName(*error, info.errorString(), labels);
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(labels.unnamed))
        .arg(info.errorCode())
        .arg(info.errorString());
}

void log(const QString &name, const QUrl &url)
{
    if (name.isEmpty())
        return;
    // A query may carry what is nobody's business in a log that is sent to the service.
    const QString text = name + QLatin1Char(' ') +
                         url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    qCInfo(lcOnline).noquote() << text;
    SetTodayLog(g_logKey(LogKeys::kWebError), text);
}

} // namespace WebErrorLog

WebResourceProbe::WebResourceProbe(const WebErrorLog::Labels &labels, QObject *parent)
    : QObject(parent)
    , m_labels(labels)
    , m_pNam(new QNetworkAccessManager(this))
{
    m_pNam->setTransferTimeout(kTimeoutMs);
}

WebResourceProbe::~WebResourceProbe()
{
    // Forgotten first: their aborts must log nothing.
    const QList<QNetworkReply *> replies = m_replies.keys();
    m_replies.clear();
    for (QNetworkReply *reply : replies) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

void WebResourceProbe::begin()
{
    m_asked.clear();
    m_waiting.clear();
}

void WebResourceProbe::probe(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    if (m_asked.contains(url))
        return;
    if (m_asked.size() >= kMaxPerPage) {
        qCDebug(lcOnline).noquote() << "a failed sub-resource past the page's count, not named:"
                                    << url.toDisplayString(QUrl::RemoveQuery);
        return;
    }
    m_asked.insert(url);
    m_waiting << url;
    startWaiting();
}

void WebResourceProbe::startWaiting()
{
    while (m_replies.size() < kAtOnce && !m_waiting.isEmpty()) {
        QNetworkRequest request(m_waiting.takeFirst());
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        QNetworkReply *reply = m_pNam->get(request);
        m_replies.insert(reply, std::nullopt);
        // The head tells; the body is nobody's concern here.
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const auto found = m_replies.find(reply);
            // A redirect is followed: its target's head tells.
            if (status < 200 || (status >= 300 && status < 400) || found == m_replies.end() || found.value())
                return;
            found.value() =
                Head{WebErrorLog::httpStatusError(status),
                     QStringLiteral("HTTP %1 %2")
                         .arg(status)
                         .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())};
            reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    }
}

void WebResourceProbe::finish(QNetworkReply *reply)
{
    const auto found = m_replies.find(reply);
    if (found == m_replies.end())
        return;
    Head head = found.value().value_or(Head{reply->error(), reply->errorString()});
    // Nothing here cancels a reply before its head but the transfer time-out.
    if (!found.value() && head.error == QNetworkReply::OperationCanceledError)
        head.error = QNetworkReply::TimeoutError;
    m_replies.erase(found);
    reply->deleteLater();
    const QUrl url = reply->request().url();
    WebErrorLog::log(WebErrorLog::errorName(head.error, head.text, m_labels), url);
    startWaiting();
}
