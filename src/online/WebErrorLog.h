#pragma once

#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QWebEngineLoadingInfo;

// The network errors of the embedded pages (the main window's pages, the drawer's, the radio
// channels' and the corner dialog's) in the day log, one entry each, by the name the player's logs
// give them: Qt's name of the network error ("ConnectionRefusedError", "HostNotFoundError", ...).
// One place, so that every view names an error alike; each view keeps its own words for a missing
// page and for an error without a name of its own (Labels), as its lines always read. A finished
// load or reply without an error writes nothing.
//
// GUI thread (the day log itself takes any thread).
namespace WebErrorLog {

struct Labels
{
    const char *notFound; // ContentNotFoundError
    const char *unnamed;  // before the number and text of an error without a name
};
inline constexpr Labels kPage{"ContentNotFoundError----------1", "QNetworkReply reply err:"};
inline constexpr Labels kCorner{"ContentNotFoundError------------2", "WebAdDlg::pageReply"};

// Qt's error for an HTTP status, as QNetworkReply gives it; NoError below 400.
QNetworkReply::NetworkError httpStatusError(int status);
// The name of an error; empty for NoError. errorText goes with an error without a name.
QString errorName(QNetworkReply::NetworkError error, const QString &errorText, const Labels &labels);
// The name of a load's end as the engine reports it (its errors are the browser's own numbers,
// or HTTP statuses); empty for a load that succeeded.
QString errorName(const QWebEngineLoadingInfo &info, const Labels &labels);
// Writes "name address" (the address without its user and query) into the day log and the
// online area's lines; an empty name writes nothing.
void log(const QString &name, const QUrl &url);

} // namespace WebErrorLog

// Names the errors of a page's sub-resources. The engine tells of a failed image, script, style
// sheet, media or frame only that it failed (KvrWebPage::subresourceFailed), never why, so each
// address is asked for once more here, and the reply names the error: the reason an address
// fails now, which is the reason it failed a moment ago but for a server that changed its mind
// meanwhile. Only the answer's head is waited for: a body is never read.
//
// A page may hold any number of broken addresses: each address is asked once a page (begin starts
// a page), a few at a time, and at most kMaxPerPage of them; the rest only go to the debug lines.
// Nothing runs without a failure to name. GUI thread.
class WebResourceProbe : public QObject
{
    Q_OBJECT
public:
    explicit WebResourceProbe(const WebErrorLog::Labels &labels, QObject *parent = nullptr);
    ~WebResourceProbe() override;

    // A new page: what the last one asked for is forgotten (its replies still log when they end).
    void begin();
    // Asks for the address of a failed sub-resource again and logs the error its reply names.
    void probe(const QUrl &url);

    static constexpr int kAtOnce = 4;
    static constexpr int kMaxPerPage = 100;
    // A reply silent that long has timed out (TimeoutError).
    static constexpr int kTimeoutMs = 30000;

private:
    void startWaiting();
    void finish(QNetworkReply *reply);

    WebErrorLog::Labels m_labels;
    QNetworkAccessManager *m_pNam = nullptr;
    QSet<QUrl> m_asked; // this page's
    QList<QUrl> m_waiting;
    // What a reply's head said (NoError for a status below 300), once it came.
    struct Head
    {
        QNetworkReply::NetworkError error;
        QString text;
    };
    QHash<QNetworkReply *, std::optional<Head>> m_replies;
};
