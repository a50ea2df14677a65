/*
 * Turns a failed web load, or a part of a page that did not load, into a short error name. It
 * writes that name, with the address stripped of user info, query and fragment, to the online log
 * and to the day's web-error log. Engine error numbers and HTTP statuses are first mapped to
 * QNetworkReply errors and then to names, and Labels supplies the not-found and unnamed texts. Two
 * caps apply in order: each WebFailureLog takes kMaxPerPage failures between calls to begin(),
 * then one static MinuteCount takes kMaxPerMinute entries. Anything past either cap goes only to
 * the debug log.
 */
#include "online/WebErrorLog.h"

#include "online/OnlineLog.h"
#include "services/core/DailyLog.h"
#include "services/core/SettingsKeys.h"
#include "services/core/TextCut.h"

#include <QWebEngineLoadingInfo>

#include <optional>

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
    // A code in (-300, -200] counts as a certificate error: -201 gives SslHandshakeFailedError,
    // while -300 and any other unlisted code give no error.
    default:
        // The certificate errors.
        if (code <= -200 && code > -300)
            return QNetworkReply::SslHandshakeFailedError;
        return std::nullopt;
    }
}

} // namespace

// Listed statuses map one to one. Any other status of 500 or more is UnknownServerError, 400 to
// 499 is UnknownContentError, and anything lower is NoError: 429 gives UnknownContentError and 302
// gives NoError.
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

// NoError yields the empty name, which log and write take as nothing to record. Every error
// without its own case becomes the unnamed label, the enum's integer value and errorText.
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
    // Both unknown errors share one name in the log.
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

// Only stopped and failed loads get a name.
QString errorName(const QWebEngineLoadingInfo &info, const Labels &labels)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus ||
        info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
        return QString();
    // A load stopped before it ended, by the user or a newer load.
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus)
        return errorName(QNetworkReply::OperationCanceledError, info.errorString(), labels);
    // An HTTP status below 400 maps to NoError, so it gives the empty name and is never logged.
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return errorName(httpStatusError(info.errorCode()), info.errorString(), labels);
    if (const auto error = engineError(info.errorCode()))
        return errorName(*error, info.errorString(), labels);
    // An engine code that engineError does not know keeps its raw number in the name.
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(labels.unnamed))
        .arg(info.errorCode())
        .arg(info.errorString());
}

namespace {

// One count shared by every WebFailureLog and every direct call of log, created with kMaxPerMinute
// on first use.
MinuteCount &writtenLastMinute()
{
    static MinuteCount written(kMaxPerMinute);
    return written;
}

} // namespace

QString partName(const Labels &labels)
{
    return QLatin1String(labels.unnamed) + QStringLiteral(" part of the page not loaded");
}

void log(const QString &name, const QUrl &url)
{
    // An empty name returns before the minute's count is asked, so it uses none of it.
    if (name.isEmpty())
        return;
    // A query may carry what is nobody's business in a log that is sent to the service; the
    // address is the page's choice and may be of any length.
    const QString address =
        url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString text = name + QLatin1Char(' ') + g_cutText(address, kLoggedChars).toString();
    // The dots mark only an address longer than kLoggedChars after stripping.
    if (address.size() > kLoggedChars)
        text += QStringLiteral("...");
    // A refused entry still reaches the debug log, shortened by onlineLogPrefix.
    if (!writtenLastMinute().admit()) {
        qCDebug(lcOnline).noquote() << "a web failure past the minute's count, not in the day log:"
                                    << onlineLogPrefix(text);
        return;
    }
    qCInfo(lcOnline).noquote() << text;
    SetTodayLog(g_logKey(LogKeys::kWebError), text);
}

void forgetLastMinute()
{
    // Clears the shared count, so the next entries are admitted again within the minute.
    writtenLastMinute().clear();
}

} // namespace WebErrorLog

WebFailureLog::WebFailureLog(const WebErrorLog::Labels &labels)
    : m_labels(labels)
{
}

void WebFailureLog::begin()
{
    // WebAdDlg calls this on each loadStarted, so every load gets its own kMaxPerPage.
    m_nThisPage = 0;
}

void WebFailureLog::logLoad(const QWebEngineLoadingInfo &info)
{
    write(WebErrorLog::errorName(info, m_labels), info.url());
}

void WebFailureLog::logPart(const QUrl &url)
{
    write(WebErrorLog::partName(m_labels), url);
}

void WebFailureLog::write(const QString &name, const QUrl &url)
{
    if (name.isEmpty())
        return;
    // The page's count is checked before the shared minute's count.
    if (m_nThisPage >= kMaxPerPage) {
        qCDebug(lcOnline).noquote() << "a web failure past the page's count, not in the day log:" << name
                                    << onlineLogPrefix(url.toDisplayString(QUrl::RemoveQuery));
        return;
    }
    // The page's count rises even when the minute's count then refuses the entry, so refused
    // entries still use up the page's allowance.
    ++m_nThisPage;
    WebErrorLog::log(name, url);
}
