#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QUrl>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QRadioButton;

// The dialog that shares the playing song on one of three social services. It shows the song's
// album picture and an editable text; "分享" opens the chosen service's share page, with the
// song's page on the site, the text and the picture's address, in the desktop's browser.
//
// The main window makes a new dialog for every share, fills it once with setShareInfo and runs it
// modally with itself as parent; the dialog centres itself on its parent when shown.
//
// The share pages' hosts and the site's are configuration (ServiceEndpoints). Every value goes
// into the query percent-encoded, so a text with "&", "#" or "+" reaches the service whole.
// GUI thread only.
class WgtShare : public QDialog
{
    Q_OBJECT

public:
    enum Service
    {
        QZone,
        Weibo,
        Renren,
    };

    explicit WgtShare(QWidget *parent = nullptr);
    ~WgtShare() override;

    // Title, artist and the song's id on the web service. Call once, before exec().
    void setShareInfo(const QString &title, const QString &artist, quint32 id);

    // A service's share page for a song: its page from the id, the text and the picture address.
    static QUrl shareUrl(Service service, quint32 id, const QString &text, const QString &pictureUrl);
    // The song's page on the site.
    static QString songPage(quint32 id);

    // Opens a share page (QDesktopServices::openUrl); tests replace it to see the address.
    static std::function<bool(const QUrl &)> &urlOpener();

    QString title() const { return m_sTitle; }
    QString artist() const { return m_sArtist; }
    quint32 id() const { return m_nId; }
    QString pictureUrl() const { return m_sPicUrl; }
    QPlainTextEdit *textEdit() const { return m_pText; }
    QLabel *pictureLabel() const { return m_pLabelPic; }
    QRadioButton *choice(Service service) const;

public slots:
    void shareSong();

public:
    // Centred on its parent before its window exists (kvrShadowDlg::placeBeforeShowing).
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_sTitle;
    QString m_sArtist;
    quint32 m_nId = 0;
    QString m_sPicUrl;
    QPlainTextEdit *m_pText = nullptr;
    QLabel *m_pLabelPic = nullptr;
    QPixmap m_pixDefault;
    QRadioButton *m_pRbQzone = nullptr;
    QRadioButton *m_pRbWeibo = nullptr;
    QRadioButton *m_pRbRenren = nullptr;
    QString m_sTemplate;
};
