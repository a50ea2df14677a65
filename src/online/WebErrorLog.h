#pragma once

#include <QNetworkReply>
#include <QString>
#include <QUrl>

class QWebEngineLoadingInfo;

// The network errors of the embedded pages (the main window's pages, the drawer's, the radio
// channels' and the corner dialog's) in the day log, one entry each, by the name the player's logs
// give them: Qt's name of the network error ("ConnectionRefusedError", "HostNotFoundError", ...).
// One place, so that every view names an error alike; each view keeps its own words for a missing
// page and for an error without a name of its own (Labels), as its lines always read. A load that
// succeeds writes nothing.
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
// The name of a part of a page that did not load: the engine tells only that it failed.
QString partName(const Labels &labels);
// Writes "name address" (the address without its user and query, cut to kLoggedChars) into the
// day log and the online area's lines; an empty name writes nothing. At most kMaxPerMinute
// entries in any minute, counted over every view; the rest go to the debug lines only.
void log(const QString &name, const QUrl &url);

inline constexpr int kLoggedChars = 300;
inline constexpr int kMaxPerMinute = 12;
// The minute's count starts again (tests: each case starts with none).
void forgetLastMinute();

} // namespace WebErrorLog

// The day-log entries of one view's failures: its page loads (named by the engine) and the parts
// of its pages that did not load (unnamed: the engine does not say why, and asking the address
// again would have the player fetch whatever a page names). A page is bounded in its entries
// (begin starts a page), and every view together in entries a minute (log), so no page, however
// many failures it makes or however often it reloads, fills the day log. GUI thread.
class WebFailureLog
{
public:
    explicit WebFailureLog(const WebErrorLog::Labels &labels);

    // A new page: its count starts again.
    void begin();
    // The end of a page's load, named as the engine reports it; nothing for a load that succeeded.
    void logLoad(const QWebEngineLoadingInfo &info);
    // A part of the page that did not load.
    void logPart(const QUrl &url);

    static constexpr int kMaxPerPage = 8;

private:
    void write(const QString &name, const QUrl &url);

    WebErrorLog::Labels m_labels;
    int m_nThisPage = 0;
};
