/*
 * Turns song titles and singers into pinyin keys through their GB18030 bytes and matches a keyword
 * against those keys. keysOf caches each song's keys by its record and recomputes them only when
 * the title or singer differs. One search is begin, then offer for each song, then end. The round
 * counter that end advances tells which cached records were offered since the last end.
 */
#include "online/InstantSearchMatcher.h"

#include "services/core/Pinyin.h"

#include <QStringEncoder>

namespace {

// Walks the GB18030 form of text: ASCII bytes, GB2312 characters (a lead and a trail byte, both
// 0xA1 or more) with their syllable, and everything else (two-byte GBK extensions, four-byte
// sequences) skipped whole, so no byte of a longer sequence is read as ASCII.
template <typename Out> void walkGb(const QString &text, Out out)
{
    // Opening the codec costs far more than converting a title: one for the (GUI) thread.
    static QStringEncoder gb("GB18030");
    // The static encoder keeps state between calls, so it is reset before each text.
    gb.resetState();
    const QByteArray bytes = gb.isValid() ? QByteArray(gb.encode(text)) : text.toLatin1();
    // A read past the end gives 0. A lone lead byte at the end is then neither a four-byte nor a
    // GB2312 sequence, and its step of two ends the loop.
    const auto at = [&bytes](qsizetype i) { return i < bytes.size() ? uchar(bytes.at(i)) : uchar(0); };
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = at(i);
        if (lead < 0x80) {
            out(QChar(QLatin1Char(char(lead))).toLower(), QString());
            ++i;
            continue;
        }
        const uchar trail = at(i + 1);
        // A second byte from 0x30 to 0x39 marks a GB18030 four-byte sequence, which is skipped
        // whole.
        if (trail >= 0x30 && trail <= 0x39) {
            i += 4;
            continue;
        }
        // The code is the row times 100 plus the cell, each counted from 0xA1 as 1: lead 0xB0 and
        // trail 0xA1 give 16 * 100 + 1 = 1601. Any other two-byte sequence gives nothing.
        if (lead >= 0xA1 && trail >= 0xA1)
            out(QChar(),
                QString::fromStdString(pinyinOfGbCode((lead - 160) * 100 + (trail - 160))).toLower());
        i += 2;
    }
}

} // namespace

QString InstantSearchMatcher::sourceWord(InstantSearchSource source)
{
    switch (source) {
    case InstantSearchSource::PlayList:
        return QStringLiteral("列表");
    case InstantSearchSource::FavList:
        return QStringLiteral("歌单");
    case InstantSearchSource::Folder:
        return QStringLiteral("目录");
    case InstantSearchSource::Download:
        return QStringLiteral("下载");
    }
    return QString();
}

QString InstantSearchMatcher::pack(const QString &text, int outer, int inner, InstantSearchSource source)
{
    // A hit at outer 2, inner 5 of a fav list packs as the text, "2", "5" and the source word,
    // with kHitSeparator between each.
    return text + kHitSeparator + QString::number(outer) + kHitSeparator + QString::number(inner) +
           kHitSeparator + sourceWord(source);
}

QString InstantSearchMatcher::fullPinyin(const QString &text)
{
    QString result;
    walkGb(text, [&result](QChar ascii, const QString &syllable) {
        // The "?" given for a symbol without a syllable is dropped here, while the initials keep
        // it as its own first letter.
        if (!ascii.isNull())
            result += ascii;
        else if (syllable != QLatin1String("?"))
            result += syllable;
    });
    return result;
}

QString InstantSearchMatcher::initials(const QString &text)
{
    QString result;
    // A blank text, such as two spaces, gives no initials at all rather than its spaces.
    if (text.trimmed().isEmpty())
        return result;
    walkGb(text, [&result](QChar ascii, const QString &syllable) {
        if (!ascii.isNull())
            result += ascii;
        else if (!syllable.isEmpty())
            result += syllable.front();
    });
    return result;
}

const InstantSearchMatcher::Keys &InstantSearchMatcher::keysOf(const void *record, const QString &title,
                                                               const QString &singer)
{
    Keys &keys = m_keys[record];
    // A new entry's text is null, which forces its first computation. A computed text is never
    // null, since it holds " - ".
    if (keys.text.isNull() || keys.title != title || keys.singer != singer) {
        keys.title = title;
        keys.singer = singer;
        keys.text = title + QStringLiteral(" - ") + singer;
        keys.full = fullPinyin(keys.text);
        keys.titleInitials = initials(title);
        keys.singerInitials = initials(singer);
    }
    // Marks the record as seen in this round, so end's sweep keeps it; warm marks records the same
    // way.
    keys.seen = m_nRound;
    return keys;
}

void InstantSearchMatcher::begin(const QString &keyword)
{
    m_sKeyword = keyword;
    m_sLowerKeyword = keyword.toLower();
    m_hits.clear();
    m_nOffered = 0;
}

void InstantSearchMatcher::offer(InstantSearchSource source, int outer, int inner, const void *record,
                                 const QString &title, const QString &singer)
{
    ++m_nOffered;
    const Keys &keys = keysOf(record, title, singer);
    // The display text is matched as typed, case included, and the pinyin keys are matched against
    // the lower-cased keyword.
    const bool match = keys.text.contains(m_sKeyword) || keys.full.contains(m_sLowerKeyword) ||
                       keys.titleInitials.contains(m_sLowerKeyword) ||
                       keys.singerInitials.contains(m_sLowerKeyword);
    if (match)
        m_hits.append(Hit{keys.text, outer, inner, source});
}

void InstantSearchMatcher::end()
{
    // Records freed since are dropped only when they are the larger part, so a search seldom pays
    // for the sweep.
    if (m_keys.size() > 2 * qsizetype(m_nOffered) + 256) {
        // With 1000 songs offered, the sweep runs once more than 2256 records are cached. It
        // erases each record whose seen is not this round.
        for (auto it = m_keys.begin(); it != m_keys.end();) {
            if (it->seen != m_nRound)
                it = m_keys.erase(it);
            else
                ++it;
        }
    }
    // A new round begins, so the next search's offers mark records afresh.
    ++m_nRound;
}

void InstantSearchMatcher::warm(const void *record, const QString &title, const QString &singer)
{
    keysOf(record, title, singer);
}
