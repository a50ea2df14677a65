#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The local half of the instant search: which songs of the player's own lists match a keyword.
//
// A song matches when "title - singer" contains the keyword as typed, or when the lower-cased
// keyword is found in the song's lower-cased full pinyin, the pinyin initials of its title or
// those of its singer (in that order). The pinyin keys are what makes matching expensive, so they
// are computed once per song and kept, keyed by the song's record; a record whose title or singer
// changed, or a new record at a freed address, is recomputed when next seen. warm() fills the keys
// for every song without matching, so the first keystroke does not pay for them.
//
// A match is packed (pack) as one string: display text, outer index, inner index and source
// word, joined by kHitSeparator; the matcher keeps its hits unpacked, as packing every one of
// thousands of hits would cost more than finding them.
//
// GUI thread only.

// Where a local song lies; the order is the order of the search.
enum class InstantSearchSource
{
    PlayList, // "列表": outer 0, inner the play-list row
    FavList,  // "歌单": outer the list row, inner the song's place in the list
    Folder,   // "目录": outer the folder row, inner the song's place in the folder
    Download, // "下载": outer 0, inner the download row
};

// Hands the matcher every song, source by source in search order.
class InstantSearchVisitor
{
public:
    virtual ~InstantSearchVisitor() = default;
    // record identifies the song while it lives (its heap record).
    virtual void song(InstantSearchSource source, int outer, int inner, const void *record,
                      const QString &title, const QString &singer) = 0;
};

class InstantSearchMatcher
{
public:
    static inline const QString kHitSeparator = QStringLiteral("[@@##$$]");

    static QString sourceWord(InstantSearchSource source);
    static QString pack(const QString &text, int outer, int inner, InstantSearchSource source);

    // The full pinyin of a text and the initials, both lower case: a GB2312 character gives its
    // syllable (its first letter for the initials), an ASCII character itself, a GB2312 symbol
    // without syllable "?" in the initials and nothing in the full pinyin; any other character
    // (outside GB2312) gives nothing.
    static QString fullPinyin(const QString &text);
    static QString initials(const QString &text);

    // One match. Each song is offered once per search, so no two hits share a place and none
    // needs checking for a repeat.
    struct Hit
    {
        QString text; // shares the cached display text
        int outer = 0;
        int inner = 0;
        InstantSearchSource source = InstantSearchSource::PlayList;
        QString packed() const { return pack(text, outer, inner, source); }
    };

    // Starts a search: the hits of the last one are dropped.
    void begin(const QString &keyword);
    // One song; appends its hit when it matches.
    void offer(InstantSearchSource source, int outer, int inner, const void *record, const QString &title,
               const QString &singer);
    // Ends a search and forgets the keys of records not offered since the last end, once they
    // outnumber the live ones.
    void end();
    const QList<Hit> &hits() const { return m_hits; }

    // Computes the keys of a song without matching.
    void warm(const void *record, const QString &title, const QString &singer);
    int cachedSongs() const { return int(m_keys.size()); }

private:
    struct Keys
    {
        QString title;
        QString singer;
        QString text; // title + " - " + singer
        QString full; // lower-case full pinyin of text
        QString titleInitials;
        QString singerInitials;
        quint32 seen = 0;
    };
    const Keys &keysOf(const void *record, const QString &title, const QString &singer);

    QHash<const void *, Keys> m_keys;
    quint32 m_nRound = 1;
    int m_nOffered = 0;
    QString m_sKeyword;
    QString m_sLowerKeyword;
    QList<Hit> m_hits;
};
