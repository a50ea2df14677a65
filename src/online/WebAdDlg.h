#pragma once

#include "online/WebErrorLog.h"

#include <QFrame>

class KvrWebView;
class QWebEngineLoadingInfo;

// The small notice window in the desktop's bottom-right corner: a title strip with a close
// button above one service page whose links go to the owner (m_pWebView's linkClicked). The main
// window sizes, places, loads, shows and hides it.
//
// The page gets no bridge to the player: a plain view, not one of the player's page frames. Its
// owner opens the user's browser with the links it hands over, so it hands over only for a
// user's click on it, one for each click (KvrWebPage::setLinksNeedAClick), and a page of the
// service's origins holds no frame of another host, as in every view.
class WebAdDlg : public QFrame
{
    Q_OBJECT
public:
    explicit WebAdDlg(QWidget *parent = nullptr);

    // The result of the last finished load of the page; a link handed to the owner is no load.
    bool m_bLoadOk = false;
    KvrWebView *m_pWebView = nullptr;

    // A load of the page has started and not ended yet.
    bool isLoading() const { return m_bLoading; }

public slots:
    void pageLoadFinished(bool bSuc);

private:
    bool m_bLoading = false;
    WebFailureLog m_failures{WebErrorLog::kCorner};
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
};
