/*
 * Builds the service requests that edit a member's favourite lists, and turns the service's
 * answers into Decisions for the caller to carry out. Each request URL ends with a check value
 * taken from the day today() reports and with the stored favourites revision. An answer is
 * ';'-separated: code, message, a field that allows applying the change locally only when it is
 * "0", and an optional revision. decide maps an answer, and decideFailure a failed transfer, to a
 * toast, an apply or a resync. Records awaiting an answer travel as integers: carry hands one out
 * and take reclaims it once.
 */
#include "library/FavEdits.h"

#include "library/LibraryLog.h"
#include "services/core/Globals.h"
#include "services/core/SongId.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceUrl.h"

#include <QSet>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace FavEdits {

namespace {

std::mutex s_lock; // guards s_inFlight; a leaf lock
// Holds the addresses of records that carry released and take has not yet reclaimed. take frees
// only values found here, so an unknown or repeated value is dropped rather than freed.
QSet<quintptr> s_inFlight;

// A field the answer lacks reads as empty. Answer "1" alone gives an empty message and a third
// field that is not "0".
QString field(const QStringList &fields, int i)
{
    return i < fields.size() ? fields.at(i) : QString();
}

Request finish(ServiceUrl &url, int type)
{
    // The check value depends on the day today() reports, so replacing that clock fixes it.
    url.add(QStringLiteral("&c="), g_favEditCheckValue(today()()));
    url.add(QStringLiteral("&r="), g_sFavRevision);
    return {url.toUrl(), type};
}

QString successText(int kind)
{
    // Kinds without a case of their own, AddSongs and MoveSongs among them, share the default
    // text.
    switch (kind) {
    case AddSong:
        return QStringLiteral("已收藏");
    case DelSong:
        return QStringLiteral("删除成功");
    case CreateList:
        return QStringLiteral("添加歌单成功");
    case DelList:
        return QStringLiteral("删除歌单成功");
    case RenameList:
        return QStringLiteral("重命名歌单成功");
    default:
        return QStringLiteral("添加成功");
    }
}

// A refusal is a whole number below 0 ("-1", " -2"); "-" or "-x" is not.
bool isRefusal(const QString &code)
{
    bool ok = false;
    // Parsed in base 10 after trimming: "-1" and " -2" are refusals, while "1", "0" or a list id
    // made of digits are not.
    const int n = code.trimmed().toInt(&ok, 10);
    return ok && n < 0;
}

// A field of the waiting text may hold the text's own separators ("|" between songs, "[]" after
// the id): the service's names keep both. Such a field would cut its song in two and make up an
// id nobody chose, so "|" and "[" are written as "%7C" and "%5B", and a "%" as "%25" where it
// would otherwise read as one of the three codes. A field without these reads as it was written,
// and so does a text that another sender wrote without the codes.
const QChar kEscape = u'%';
struct Code
{
    char16_t plain;
    const char16_t *code;
};
// Each plain character with the two hex digits that follow "%" in its code. Matching is
// case-sensitive, so "%7c" is not a code.
constexpr Code kCodes[] = {{u'%', u"25"}, {u'|', u"7C"}, {u'[', u"5B"}};

// The code that starts at `at` (just after a "%"); null for none.
const Code *codeAt(const QString &text, qsizetype at)
{
    for (const Code &code : kCodes) {
        if (QStringView(text).mid(at).startsWith(QStringView(code.code)))
            return &code;
    }
    return nullptr;
}

QString escapedField(const QString &field)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        const Code *code = std::find_if(std::begin(kCodes), std::end(kCodes),
                                        [c](const Code &each) { return c == each.plain; });
        // "|" and "[" are always coded. "%" is coded only where the characters after it would read
        // as a code: "50%" stays as it is, while "a%7C" becomes "a%257C" and so reads back as
        // "a%7C". Coding "[" alone is enough to keep "[]" out of a field.
        if (code != std::end(kCodes) && (c != kEscape || codeAt(field, i + 1))) {
            out += kEscape;
            out += QStringView(code->code);
        } else {
            out += c;
        }
    }
    return out;
}

QString unescapedField(const QString &field)
{
    if (!field.contains(kEscape))
        return field;
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const Code *code = field.at(i) == kEscape ? codeAt(field, i + 1) : nullptr;
        if (code) {
            out += QChar(code->plain);
            // Skips the two code characters; together with the loop's own step, the next read is
            // the character after them.
            i += 2;
        } else {
            out += field.at(i);
        }
    }
    return out;
}

} // namespace

quintptr carry(std::unique_ptr<Pending> record)
{
    // The record's own address is the value, so it stays unique while the record lives.
    const auto value = reinterpret_cast<quintptr>(record.get());
    std::lock_guard<std::mutex> guard(s_lock);
    s_inFlight.insert(value);
    // Released only after the insert, so that if inserting throws, the unique_ptr still frees the
    // record.
    record.release();
    return value;
}

std::unique_ptr<Pending> take(quintptr value)
{
    {
        std::lock_guard<std::mutex> guard(s_lock);
        if (!s_inFlight.remove(value)) {
            qCWarning(lcLibrary) << "favourite edit answer without a record in flight, dropped";
            return nullptr;
        }
    }
    // Ownership returns to the caller once per value. The set entry was removed under the lock
    // first, so two threads taking the same value cannot both get it.
    return std::unique_ptr<Pending>(reinterpret_cast<Pending *>(value));
}

int inFlight()
{
    std::lock_guard<std::mutex> guard(s_lock);
    return int(s_inFlight.size());
}

std::function<QDate()> &today()
{
    // A function-local static made once. Assigning to the returned reference changes the date that
    // every later finish uses.
    static std::function<QDate()> clock = [] { return QDate::currentDate(); };
    return clock;
}

// A list counts as the default one when its id holds the member id anywhere in it.
bool isDefaultList(const QString &listId)
{
    // Nobody logged in: every id "contains" the empty id, and none is the member's.
    return !g_sMemberId.isEmpty() && listId.contains(g_sMemberId);
}

Request createList(const QString &name)
{
    ServiceUrl url(g_endpoints().createList);
    url.value(g_sMemberId).add(QStringLiteral("&l="), name);
    return finish(url, HTTPREQUEST_TYPE_ADDFAVLIST);
}

Request deleteList(const QString &listId)
{
    ServiceUrl url(g_endpoints().deleteList);
    url.value(g_sMemberId).add(QStringLiteral("&d="), listId);
    return finish(url, HTTPREQUEST_TYPE_DELFAVLIST);
}

Request renameList(const QString &listId, const QString &name)
{
    ServiceUrl url(g_endpoints().renameList);
    url.value(g_sMemberId).add(QStringLiteral("&d="), listId).add(QStringLiteral("&l="), name);
    return finish(url, HTTPREQUEST_TYPE_RENFAVLIST);
}

Request addSong(const QString &listId, const QString &songId)
{
    return addSongs(listId, {songId});
}

Request addSongs(const QString &listId, const QStringList &songIds, bool ownForm)
{
    // One or many is decided from the ids as given, before duplicates are removed: {"12", "12"}
    // takes the many-songs endpoint with ids "12".
    const bool one = songIds.size() == 1;
    // Whole ids: 12 is not already there because 312 is.
    QStringList distinct;
    for (const QString &id : songIds) {
        if (!distinct.contains(id))
            distinct << id;
    }
    const QString ids = distinct.join(QLatin1Char(','));
    const ServiceEndpoints &ends = g_endpoints();
    // ownForm sends even the default list through the own-list endpoint, which names the list; the
    // default form names only the songs.
    if (!ownForm && isDefaultList(listId)) {
        ServiceUrl url(one ? ends.addSongDefault : ends.addSongsDefault);
        url.value(g_sMemberId).add(QStringLiteral("&s="), ids);
        return finish(url, one ? HTTPREQUEST_TYPE_ADDFAVLISTSONG : HTTPREQUEST_TYPE_ADDFAVLISTSONGS);
    }
    ServiceUrl url(one ? ends.addSongOwn : ends.addSongsOwn);
    url.value(g_sMemberId).add(QStringLiteral("&d="), listId).add(QStringLiteral("&q="), ids);
    return finish(url, one ? HTTPREQUEST_TYPE_ADDFAVLISTSONG : HTTPREQUEST_TYPE_ADDFAVLISTSONGS);
}

std::unique_ptr<SongsEdit> songsEdit(const QString &targetId, const QList<_tag_favsonginfo_> &songs)
{
    auto record = std::make_unique<SongsEdit>();
    QStringList seen;
    for (const _tag_favsonginfo_ &song : songs) {
        // Keeps the songs in the given order, skipping each one whose id g_hasSongId finds among
        // the ids already kept.
        if (g_hasSongId(seen, song.mid))
            continue;
        seen << song.mid;
        record->songs << song;
    }
    record->targetId = targetId;
    return record;
}

Request deleteSong(const QString &listId, const QString &songId, bool defaultForm)
{
    // The form is the caller's choice here; isDefaultList is not consulted.
    if (defaultForm) {
        ServiceUrl url(g_endpoints().delSongDefault);
        url.value(g_sMemberId).add(QStringLiteral("&s="), songId);
        return finish(url, HTTPREQUEST_TYPE_DELFAVLISTSONG);
    }
    ServiceUrl url(g_endpoints().delSongOwn);
    url.value(g_sMemberId).add(QStringLiteral("&d="), listId).add(QStringLiteral("&q="), songId);
    return finish(url, HTTPREQUEST_TYPE_DELFAVLISTSONG);
}

Request moveSongs(const QString &sourceId, const QString &targetId, const QStringList &songIds)
{
    const QString ids = songIds.join(QLatin1Char(','));
    const ServiceEndpoints &ends = g_endpoints();
    // The target is checked first, so a move in which both ids count as the default list takes
    // moveOwnToDefault. Unlike addSongs, the ids are sent as given, duplicates included.
    if (isDefaultList(targetId)) {
        ServiceUrl url(ends.moveOwnToDefault);
        url.value(g_sMemberId).add(QStringLiteral("&d="), sourceId).add(QStringLiteral("&q="), ids);
        return finish(url, HTTPREQUEST_TYPE_MOVEFAVLISTSONGS);
    }
    if (isDefaultList(sourceId)) {
        ServiceUrl url(ends.moveDefaultToOwn);
        url.value(g_sMemberId).add(QStringLiteral("&d="), targetId).add(QStringLiteral("&q="), ids);
        return finish(url, HTTPREQUEST_TYPE_MOVEFAVLISTSONGS);
    }
    ServiceUrl url(ends.moveOwnToOwn);
    url.value(g_sMemberId)
        .add(QStringLiteral("&d="), targetId)
        .add(QStringLiteral("&dd="), sourceId)
        .add(QStringLiteral("&q="), ids);
    return finish(url, HTTPREQUEST_TYPE_MOVEFAVLISTSONGS);
}

Decision decide(int kind, const QString &answer, const QStringList &pendingSongIds)
{
    Decision d;
    // Kinds are compared by value, so any kind outside AddSong..MoveSongs returns a
    // default-constructed Decision.
    if (kind < AddSong || kind > MoveSongs)
        return d;
    const QStringList fields = answer.split(QLatin1Char(';'));
    const QString code = field(fields, 0);
    const QString message = field(fields, 1);
    // Only a third field of exactly "0" lets the change be applied locally; any other value, or
    // none, leads to a resync instead.
    const bool current = field(fields, 2) == QLatin1String("0");

    if (kind == AddSongs || kind == MoveSongs) {
        if (answer.isEmpty()) {
            d.toast = QStringLiteral("添加失败");
            return d;
        }
        if (code == QLatin1String("1")) {
            d.toast = successText(kind);
            if (current) {
                d.action = Decision::Apply;
                // Answer "1;ok;0;57" applies the change and stores revision 57, while "1;ok;0"
                // applies it and keeps the revision already held.
                d.storeRevision = fields.size() > 3;
                d.revision = field(fields, 3);
            } else {
                d.resync = true;
            }
            return d;
        }
        // The service said no: nothing was added or moved, whatever the message.
        if (isRefusal(code)) {
            d.toast = message.isEmpty() ? QStringLiteral("添加失败") : message;
            return d;
        }
        // Otherwise the ids the service did not take.
        if (kind == AddSongs) {
            // Which ids were taken is not worked out here. The toast reports success and a resync
            // fetches the list as it now is, unless no ids were pending.
            if (pendingSongIds.isEmpty()) {
                d.toast = QStringLiteral("添加失败");
            } else {
                d.toast = successText(kind);
                d.resync = true;
            }
            return d;
        }
        // Each refused id removes one pending copy. With a, b and c pending and answer "b c", a is
        // left, so the move applies and drops b and c; refusing all three shows the failure text.
        QStringList left = pendingSongIds;
        const QStringList refused = code.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &id : refused) {
            const qsizetype at = left.lastIndexOf(id);
            if (at >= 0)
                left.removeAt(at);
        }
        if (left.isEmpty()) {
            d.toast = QStringLiteral("添加失败");
        } else {
            d.action = Decision::Apply;
            d.dropSongIds = refused;
            d.toast = successText(kind);
        }
        return d;
    }

    // Waiting songs follow only the creation they were meant for, never a later unrelated list.
    d.endNewList = kind == CreateList;
    // A refusal shows the service's own message. For AddSong, one particular message is swapped
    // for a fixed text, and a resync follows.
    if (isRefusal(code)) {
        d.toast = message;
        if (kind == AddSong) {
            if (d.toast == QStringLiteral("已收藏1"))
                d.toast = QStringLiteral("已收藏到默认歌单哦");
            d.resync = true;
        }
        return d;
    }
    if (current) {
        d.action = Decision::Apply;
        // An answer without a revision leaves the one we have.
        d.storeRevision = fields.size() > 3;
        d.revision = field(fields, 3);
        d.toast = successText(kind);
        if (kind == CreateList) {
            // For CreateList, the code field carries the new list's id.
            d.newListId = code;
            d.continueNewList = true;
        }
        return d;
    }
    // Without a "0" third field: DelSong shows the service's message, AddSong a fixed text and the
    // rest their success text, and a resync follows. A created list's id is kept only when the
    // code is not blank.
    d.toast = kind == DelSong ? message : kind == AddSong ? QStringLiteral("收藏成功") : successText(kind);
    d.resync = true;
    if (kind == CreateList && !code.trimmed().isEmpty()) {
        d.newListId = code;
        d.continueNewList = true;
    }
    return d;
}

Decision decideFailure(int kind)
{
    Decision d;
    // Handles a transfer that failed, as opposed to a refusal: one fixed text per kind. CreateList
    // also sets endNewList, and kinds without a case get a default Decision.
    switch (kind) {
    case AddSong:
    case AddSongs:
    case MoveSongs:
        d.toast = QStringLiteral("因网络问题，收藏歌曲失败，请稍后重试");
        break;
    case DelSong:
        d.toast = QStringLiteral("因网络问题，删除收藏的歌曲失败，请稍后重试");
        break;
    case CreateList:
        d.toast = QStringLiteral("因网络问题，添加歌单失败，请稍后重试");
        d.endNewList = true;
        break;
    case DelList:
        d.toast = QStringLiteral("因网络问题，删除歌单失败，请稍后重试");
        break;
    case RenameList:
        d.toast = QStringLiteral("因网络问题，重命名歌单失败，请稍后重试");
        break;
    default:
        break;
    }
    return d;
}

QString waitingText(const QList<_tag_favsonginfo_> &songs)
{
    QString text;
    for (const _tag_favsonginfo_ &song : songs) {
        // Songs with a blank id are left out. Each other song becomes "id[]singer - name|": id 7,
        // singer "A|B" and name X give "7[]A%7CB - X|".
        if (song.mid.trimmed().isEmpty())
            continue;
        text += escapedField(song.mid) + QStringLiteral("[]") + escapedField(song.gsname) +
                QStringLiteral(" - ") + escapedField(song.mname) + QLatin1Char('|');
    }
    return text;
}

QList<_tag_favsonginfo_> waitingSongs(const QString &text)
{
    QList<_tag_favsonginfo_> songs;
    // Splits on raw "|" and "[]" before unescaping, so a coded separator inside a field does not
    // cut it. An item without "[]" yields only an id.
    const QStringList items = text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        _tag_favsonginfo_ song;
        const qsizetype first = item.indexOf(QStringLiteral("[]"));
        song.mid = unescapedField(first < 0 ? item : item.left(first));
        if (first >= 0) {
            const QString rest = item.mid(item.lastIndexOf(QStringLiteral("[]")) + 2);
            const qsizetype dash = rest.indexOf(QLatin1Char('-'));
            if (dash < 0) {
                song.mname = unescapedField(rest);
            } else {
                // The singer is what comes before the first dash, and the name is what follows the
                // last one.
                song.gsname = unescapedField(rest.left(dash));
                song.mname = unescapedField(rest.mid(rest.lastIndexOf(QLatin1Char('-')) + 1));
            }
        }
        songs << song;
    }
    return songs;
}

QList<_tag_favsonginfo_> chooserSongs(const QString &text)
{
    QList<_tag_favsonginfo_> songs;
    const QStringList items = text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        // Every "[]" splits the item, but only the first two pieces are used; a missing second
        // piece reads as empty.
        const QStringList pieces = item.split(QStringLiteral("[]"));
        const QString rest = pieces.value(1);
        const qsizetype dash = rest.indexOf(QLatin1Char('-'));
        _tag_favsonginfo_ song;
        song.mid = unescapedField(pieces.first());
        // Split at the first dash and trimmed: "7[]A - B-C" gives singer "A" and name "B-C". With
        // no dash, all of the rest is the name and the singer is empty.
        song.gsname = dash < 0 ? QString() : unescapedField(rest.left(dash).trimmed());
        song.mname = unescapedField((dash < 0 ? rest : rest.mid(dash + 1)).trimmed());
        songs << song;
    }
    return songs;
}

} // namespace FavEdits
