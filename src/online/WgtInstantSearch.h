#pragma once

#include "online/InstantSearchMatcher.h"

#include <QBrush>
#include <QHash>
#include <QLineEdit>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QPainter;

// What the instant search needs of the main window: the songs of the player's own lists, and
// what a click on a result does there.
class InstantSearchHost
{
public:
    virtual ~InstantSearchHost() = default;
    // Every song of the play list, the online song lists (only while someone is logged in), the
    // local folders and the download list, in that order, each in row order.
    virtual void visitSongs(InstantSearchVisitor &visitor) = 0;
    // Shows the page of the source and selects the song there; text is the hit's display text,
    // for finding the song again if its rows moved since the search.
    virtual void locateSong(const QString &sourceWord, int outer, int inner, const QString &text) = 0;
    // Adds the online song item ("id[]singer-name[]") to the play list and plays it.
    virtual void playOnlineSong(const QString &item) = 0;
    // Opens a singer's or an album's web page.
    virtual void openPage(const QString &url) = 0;
};

// One album of the online results.
struct _tag_searchresultinfo_
{
    QString diyid;
    QString name;
    QString gsname;
    QString albumurl;
    QString display; // "《" + name + "》", elided for drawing
    QString pic;
    QPixmap picture; // downloaded; null until it arrives
};

// The pop-up under the main window's search box. Every change of the search text searches the
// player's own lists (InstantSearchMatcher) and asks the web service for songs, singers and
// albums (request type 20), both at once: there is no pause to wait for, a fast typist simply
// sends a request per keystroke. The pop-up draws both groups itself (no item views): up to 5
// local hits, then up to 5 songs, 2 singers and 2 albums; the row under the mouse is green, the
// keyword orange in the others, and a press on a row hides the pop-up and activates the row's
// result through the host.
//
// Requests carry ticket ids, not addresses: the tickets (the keyword each request was made for)
// live in this pop-up's table, and every answer takes its ticket out, whatever becomes of it, so
// none is left behind and an answer for a ticket that is gone is ignored. Only an answer whose
// keyword is still the current one is shown, so answers arriving out of order never replace a
// later one; the check comes before any parsing, so the answers a fast typist leaves behind
// cost a table look-up each. Emptying the box forgets every ticket.
//
// The singers' and albums' pictures come over the pop-up's own manager, each bounded as the
// client bounds a picture (its size and deadline, httpRequestHandler::maxAnswerBytes); a new
// keyword or answer ends the picture requests of the one before, so a service whose pictures
// never end holds at most one answer's pictures at their bound.
//
// Drawing lives in WgtInstantSearchList.cpp, searching in WgtInstantSearch.cpp.
//
// GUI thread only.
class WgtInstantSearch : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxLocalRows = 5;
    static constexpr int kMaxSongs = 5;
    static constexpr int kMaxSingers = 2;
    static constexpr int kMaxAlbums = 2;
    static constexpr int kWidth = 262;

    explicit WgtInstantSearch(QWidget *parent = nullptr);
    ~WgtInstantSearch() override;

    void setSearchEdit(QLineEdit *edit) { m_pSearchEdit = edit; }
    QLineEdit *searchEdit() const { return m_pSearchEdit; }
    // Not owned; null detaches (nothing local is found, clicks on local hits do nothing).
    void setHost(InstantSearchHost *host) { m_pHost = host; }
    InstantSearchHost *host() const { return m_pHost; }
    void setReturnPressed(bool pressed) { m_bReturnPressed = pressed; }
    bool returnPressed() const { return m_bReturnPressed; }
    const QString &keyword() const { return m_sKeyword; }

    // One search: the local part, then the online request.
    void search(const QString &text);
    // The box was emptied: no keyword, the pop-up hidden, and the answers still on their way
    // dropped whatever they hold (a text of blanks searches for the empty keyword too).
    void clearSearch();
    void searchLocalList();
    void searchNet();
    // Starts computing the pinyin keys of every song (when the search box takes the focus), so
    // the first keystroke finds them ready. The songs are listed at once and their keys computed
    // in short slices between events, so a large library never stalls the window; a keystroke
    // before the end computes what it still needs itself.
    void prepare();
    // Songs whose keys the warm-up has still to compute.
    int warmUpPending() const { return int(m_warmQueue.size() - m_nWarmNext); }
    bool loadXml(const QString &xml);
    // Activates a result: 0 local hit (index into the display lists), 1 online song, 2 singer,
    // 3 album (slot index).
    void activate(int kind, int index);

    // Built by searchLocalList: the packed hits, and one entry per distinct display text.
    QStringList localHits() const;
    const QStringList &displayTexts() const { return m_slDisplayTexts; }
    QStringList displayHits() const;
    const QList<int> &displayIndices() const { return m_listDisplayIndex; }
    int localHitCount() const { return int(m_matcher.hits().size()); }

    struct SongSlot
    {
        QString mid;
        QString mname;
        QString gsname;
        QString display;
    };
    struct SingerSlot
    {
        QString gsid;
        QString gsname;
        QString gsurl;
        QString pic;
        QPixmap picture;
    };
    int songCount() const { return m_nSongCount; }
    int singerCount() const { return m_nSingerCount; }
    int albumCount() const { return m_nAlbumCount; }
    const SongSlot &songSlot(int i) const { return m_songs[i]; }
    const SingerSlot &singerSlot(int i) const { return m_singers[i]; }
    const _tag_searchresultinfo_ &albumSlot(int i) const { return m_albums[i]; }
    int ticketsInFlight() const { return int(m_tickets.size()); }
    int pictureRequestsInFlight() const { return m_nPictureRequests; }
    // The bytes of picture answers received and not yet taken.
    qint64 pictureBytesHeld() const;

    // The row under the mouse at the last paint.
    int clickedType() const { return m_nClickedType; }
    int clickedIndex() const { return m_nClickedIndex; }
    // The highlight markup of a row that is not hovered: lower case, the keyword orange, the rest
    // after the last match grey; HTML-escaped.
    static QString getGaoLiangStr(const QString &text, const QString &keyword);
    // Height and elided texts for the present results; resizes the window.
    void layoutResults();

public slots:
    void searchNetResponse(const QString &s, int nType, quintptr uUserData);
    void onReplyFinished(QNetworkReply *reply);
    void searchEditFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct SearchTicket
    {
        QString keyword;
    };
    class LocalVisitor;

    bool drawHoverItem(QPainter &painter, QRect &row, const QPoint &cursor, int &y, int kind, int index);
    void drawRowText(QPainter &painter, const QString &text, const QPoint &at, int width, bool rich);
    // nType: the client's request type of that picture, whose bound it takes.
    void requestPicture(const QString &url, int nType, const char *idProperty, const QString &id);
    // Ends the picture requests still out: a newer keyword or answer replaces their slots.
    void abortPictures();
    void showResults(Qt::FocusReason reason);
    // Where the pop-up's top-left belongs: under its search box, left edges flush; without a box,
    // where it is.
    QPoint anchor() const;
    void resetPictures();
    QPixmap pictureOf(int kind, int index) const;
    int textWidth(int left) const;

    // Search state.
    QString m_sKeyword;
    QPointer<QLineEdit> m_pSearchEdit;
    InstantSearchHost *m_pHost = nullptr;
    bool m_bReturnPressed = false;
    InstantSearchMatcher m_matcher;
    QStringList m_slDisplayTexts;
    // The hit (in the matcher's hits) of each display text.
    QList<int> m_listDisplayHit;
    QList<int> m_listDisplayIndex;
    QHash<quintptr, SearchTicket> m_tickets;
    struct WarmSong
    {
        const void *record;
        QString title;
        QString singer;
    };
    QList<WarmSong> m_warmQueue;
    qsizetype m_nWarmNext = 0;
    QTimer m_warmTimer;
    void warmSlice();

    SongSlot m_songs[kMaxSongs];
    SingerSlot m_singers[kMaxSingers];
    _tag_searchresultinfo_ m_albums[kMaxAlbums];
    int m_nSongCount = 0;
    int m_nSingerCount = 0;
    int m_nAlbumCount = 0;
    std::unique_ptr<QNetworkAccessManager> m_pPictureManager;
    int m_nPictureRequests = 0;

    // Window state.
    int m_nClickedType = -1;
    int m_nClickedIndex = -1;
    bool m_bHasLocal = false;
    bool m_bHasOnline = false;
    // The size its present results take (layoutResults).
    QSize m_laidOutSize;
    // Times the pop-up was put back under its box, at its size, since it last appeared, and how
    // often it may be.
    int m_nReplacements = 0;
    static constexpr int kMaxReplacements = 8;
    QBrush m_brushHover;
    QBrush m_brushHeader;
    QBrush m_brushLabel;
    QBrush m_brushRows;
    QPen m_penSeparator;
    QPen m_penText;
    QPen m_penBorder;
    QPixmap m_pixNoAlbum;
    QPixmap m_pixNoSinger;
    QPixmap m_pixLocalHeader;
    QPixmap m_pixOnlineHeader;
};
