#pragma once

#include <QFrame>
#include <QPixmap>
#include <QPoint>

class QBitmap;

// The card of the logged-in user: the round picture (g_pUserPixmap, never freed here), a greeting,
// the favourites summary, the registration text of the login answer and four links to the user's
// pages on the account host, opened in the system browser. The main window makes a new one, with
// itself as parent, each time the user picture is clicked while someone is logged in, and deletes
// the previous one. It closes with its close button or Esc, and can be dragged with the left
// button.
//
// GUI thread only.
class kvrUserInfoDlg : public QFrame
{
    Q_OBJECT
public:
    kvrUserInfoDlg(const QString &userName, const QString &favSummary, QWidget *parent = nullptr);
    ~kvrUserInfoDlg() override;

    // The pages the links open: the account host followed by these paths.
    static QString homePageUrl();
    static QString myMusicUrl();
    static QString myImageUrl();
    static QString countSetUrl();

    bool hasRoundPicture() const { return m_pRoundMask != nullptr; }

public slots:
    void openHomePageUrl();
    void openMyMusicUrl();
    void openMyImageUrl();
    void openCountSetUrl();

public:
    // Centred on its parent before its window exists (kvrShadowDlg::placeBeforeShowing).
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // Where the card starts: 16 pixels in while the shadow margin is painted, 0 on a desktop
    // without a compositor, where the window is the card.
    int cardOrigin() const;

    QPoint m_ptPressGlobal;
    QPoint m_ptWindowAtPress;
    QPixmap m_pixBackground;
    QBitmap *m_pRoundMask = nullptr;
};
