/*
 * Holds the fake service's favourite song lists per member in one lock-guarded Data block, shared
 * by every copy of the object, and answers both the account host's reads and the service host's
 * edits from it. Reads go through listsOf, which seeds a new member from the template on its first
 * lookup, so a plain read can change the state. Edits run through Data::edit under the same lock:
 * it checks the member, the optional check value and a pending refusal, in that order, then
 * changes the lists and raises the revision. install registers handlers that hold copies of the
 * object, which keeps the shared state alive.
 */
#include "FakeFavourites.h"

#include "FakeWebService.h"

#include <QCryptographicHash>
#include <QHash>
#include <QXmlStreamWriter>

#include <mutex>

struct FakeFavourites::Data
{
    mutable std::mutex lock; // guards the members below
    QHash<QString, QList<List>> members;
    QList<List> templateLists;
    QHash<QString, Song> knownSongs; // by id
    // Invalid until setCheckDay, and while invalid the "c" check is skipped.
    QDate checkDay;
    // Only changes the third answer field; the edit is still made.
    bool stale = false;
    // One-shot: cleared by the first edit that gets past the member and check tests.
    bool refuse = false;
    QString refusal;
    // Raised only by accepted edits; refusals and answers that take nothing keep it.
    int revision = 1;
    // One counter for every member's diy-add lists, separate from the 3001 counter that listsOf
    // uses when copying the template.
    int nextListId = 5001;

    // Under lock.
    QByteArray edit(const QString &type, const QUrlQuery &query);

    // Under lock.
    const QList<List> *listsOf(const QString &memberId)
    {
        // An empty member id, or an unknown member when there is no template, gives null and
        // stores nothing.
        if (memberId.isEmpty())
            return nullptr;
        auto found = members.find(memberId);
        if (found != members.end())
            return &found.value();
        if (templateLists.isEmpty())
            return nullptr;
        QList<List> copy = templateLists;
        // The first template list becomes the default list, because its id now contains the member
        // id.
        copy.first().id = memberId;
        // Renumbers every other list whose id contains the member id, skipping numbers that
        // contain it. For member "300", "3001" becomes "3010" (3001 to 3009 all contain "300") and
        // "3002" then becomes "3011".
        int next = 3001;
        for (qsizetype i = 1; i < copy.size(); ++i) {
            if (!copy.at(i).id.contains(memberId))
                continue;
            while (QString::number(next).contains(memberId))
                ++next;
            copy[i].id = QString::number(next++);
        }
        return &members.insert(memberId, copy).value();
    }
};

namespace {

// Unlike the kvr wrapper, no root element is added; the body writes its own.
QByteArray xmlDocument(const std::function<void(QXmlStreamWriter &)> &body)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    body(xml);
    xml.writeEndDocument();
    return out;
}

} // namespace

FakeFavourites::FakeFavourites()
    : m_data(std::make_shared<Data>())
{
}

FakeFavourites::~FakeFavourites() = default;

void FakeFavourites::setLists(const QString &memberId, const QList<List> &lists)
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    m_data->members.insert(memberId, lists);
}

QList<FakeFavourites::List> FakeFavourites::lists(const QString &memberId) const
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    const QList<List> *lists = m_data->listsOf(memberId);
    return lists ? *lists : QList<List>();
}

void FakeFavourites::setKnownSongs(const QList<Song> &songs)
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    // The catalogue is replaced as a whole; with duplicate mids the later song wins.
    m_data->knownSongs.clear();
    for (const Song &song : songs)
        m_data->knownSongs.insert(song.mid, song);
}

void FakeFavourites::setTemplate(const QList<List> &lists)
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    m_data->templateLists = lists;
}

QByteArray FakeFavourites::listsAnswer(const QString &memberId) const
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    const QList<List> *lists = m_data->listsOf(memberId);
    return xmlDocument([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(QStringLiteral("gdlist"));
        xml.writeStartElement(QStringLiteral("defaultlist"));
        // A member without lists still gets the gdlist and defaultlist elements, empty.
        if (lists) {
            for (const List &list : *lists) {
                xml.writeStartElement(QStringLiteral("gd"));
                xml.writeTextElement(QStringLiteral("id"), list.id);
                xml.writeStartElement(QStringLiteral("title"));
                xml.writeCDATA(list.title);
                xml.writeEndElement();
                xml.writeStartElement(QStringLiteral("pic"));
                xml.writeCDATA(list.pic);
                xml.writeEndElement();
                xml.writeEndElement();
            }
        }
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

QByteArray FakeFavourites::songsAnswer(const QString &memberId, const QString &listId) const
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    const QList<List> *lists = m_data->listsOf(memberId);
    const List *found = nullptr;
    if (lists) {
        for (const List &list : *lists) {
            // "0" picks the first list whose id contains the member id; any other value must equal
            // a list id exactly.
            const bool isDefault = list.id.contains(memberId);
            if ((listId == QLatin1String("0") && isDefault) || list.id == listId) {
                found = &list;
                break;
            }
        }
    }
    return xmlDocument([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(QStringLiteral("gdmusic"));
        // When nothing matches, the requested id is echoed and the song list is empty.
        xml.writeTextElement(QStringLiteral("diyid"), found ? found->id : listId);
        xml.writeStartElement(QStringLiteral("defaultlist"));
        if (found) {
            for (const Song &song : found->songs) {
                xml.writeStartElement(QStringLiteral("music"));
                xml.writeTextElement(QStringLiteral("mid"), song.mid);
                for (const auto &[name, text] : {std::pair{QStringLiteral("mname"), song.mname},
                                                 std::pair{QStringLiteral("gsname"), song.gsname},
                                                 std::pair{QStringLiteral("zjname"), song.zjname}}) {
                    xml.writeStartElement(name);
                    xml.writeCDATA(text);
                    xml.writeEndElement();
                }
                xml.writeTextElement(QStringLiteral("gsid"), song.gsid);
                xml.writeTextElement(QStringLiteral("zjid"), song.zjid);
                xml.writeTextElement(QStringLiteral("mp3time"), QString::number(song.seconds));
                xml.writeTextElement(QStringLiteral("mp3size"), QString::number(song.bytes));
                xml.writeEndElement();
            }
        }
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

void FakeFavourites::install(FakeWebService *service) const
{
    // The handlers hold a copy of this object (its lists are shared), which outlives it.
    const FakeFavourites self = *this;
    const QString path = QStringLiteral("/api/${servicehost}/gdlist.asp");
    service->setHandler(
        FakeHost::Account, path + QStringLiteral("?t=diy-all"), [self](const FakeRequest &request) {
            const QString member = request.query().queryItemValue(QStringLiteral("n"), QUrl::FullyDecoded);
            return FakeAnswer::xml(self.listsAnswer(member));
        });
    // Shared by both routes; n names the member and d the list.
    const auto songs = [self](const FakeRequest &request) {
        const QUrlQuery query = request.query();
        return FakeAnswer::xml(
            self.songsAnswer(query.queryItemValue(QStringLiteral("n"), QUrl::FullyDecoded),
                             query.queryItemValue(QStringLiteral("d"), QUrl::FullyDecoded)));
    };
    // The default list's route too, over the fixed answer the default fixtures give it.
    service->setHandler(FakeHost::Account, path + QStringLiteral("?t=diy-gdmusic"), songs);
    service->setHandler(FakeHost::Account, path + QStringLiteral("?t=diy-gdmusic&d=0"), songs);

    // Each type gets its own route on the service host, and the handler captures its name so
    // editAnswer knows which edit it is.
    for (const char *type :
         {"diy-add", "diy-del", "diy-update", "addsong", "diy-addsong", "addsongs", "diy-addsongs", "delsong",
          "diy-delsong", "FromDiyToDefaultMoveSongs", "FromDefaultToDiyMoveSongs", "FromDiyToDiyMoveSongs"}) {
        const QString name = QLatin1String(type);
        service->setHandler(FakeHost::Service, QStringLiteral("/do/apiHandler.ashx?t=") + name,
                            [self, name](const FakeRequest &request) {
                                return FakeAnswer::text(self.editAnswer(name, request.query()));
                            });
    }
}

void FakeFavourites::setCheckDay(const QDate &day)
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    m_data->checkDay = day;
}

void FakeFavourites::setStale(bool stale)
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    m_data->stale = stale;
}

void FakeFavourites::refuseNext(const QString &message)
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    m_data->refuse = true;
    m_data->refusal = message;
}

int FakeFavourites::revision() const
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    return m_data->revision;
}

QByteArray FakeFavourites::editAnswer(const QString &type, const QUrlQuery &query) const
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    return m_data->edit(type, query);
}

QByteArray FakeFavourites::Data::edit(const QString &type, const QUrlQuery &query)
{
    const auto value = [&query](const char *key) {
        return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    // Builds "code;message;stale;r<revision>": an accepted diy-add at revision 1 reads
    // "5001;ok;0;r2", because accepted raises the revision before formatting.
    const auto answer = [this](const QString &code, const QString &message) {
        return QStringLiteral("%1;%2;%3;r%4")
            .arg(code, message, stale ? QStringLiteral("1") : QStringLiteral("0"))
            .arg(revision)
            .toUtf8();
    };
    const auto refused = [&answer](const QString &message) { return answer(QStringLiteral("-1"), message); };

    const QString member = value("n");
    QList<List> *lists = nullptr;
    // listsOf may seed the member from the template first; after that the entry exists, so
    // members[] returns it without inserting an empty one.
    if (!member.isEmpty() && listsOf(member))
        lists = &members[member];
    if (!lists)
        return refused(QStringLiteral("请先登录"));
    // The expected value is the first six lowercase hex digits of the MD5 of the fixed prefix, the
    // member id and the day as yyyyMMdd.
    if (checkDay.isValid()) {
        const QByteArray text =
            (QLatin1String("morva") + member + checkDay.toString(QStringLiteral("yyyyMMdd"))).toLatin1();
        if (value("c").toLatin1() != QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().left(6))
            return refused(QStringLiteral("校验失败"));
    }
    // Reached only after the member and check tests pass, so a refusal set by refuseNext waits
    // until such an edit arrives.
    if (std::exchange(refuse, false))
        return refused(refusal);

    const auto find = [lists](const QString &id) -> List * {
        for (List &list : *lists) {
            if (list.id == id)
                return &list;
        }
        return nullptr;
    };
    const auto defaultList = [lists, &member]() -> List * {
        for (List &list : *lists) {
            if (list.id.contains(member))
                return &list;
        }
        return nullptr;
    };
    const auto indexOf = [](const List &list, const QString &mid) {
        for (qsizetype i = 0; i < list.songs.size(); ++i) {
            if (list.songs.at(i).mid == mid)
                return i;
        }
        return qsizetype(-1);
    };
    // A song as the service knows it: from any of the member's lists, else from the catalogue,
    // else only its id.
    const auto song = [this, lists, &indexOf](const QString &mid) {
        for (const List &list : std::as_const(*lists)) {
            const qsizetype at = indexOf(list, mid);
            if (at >= 0)
                return list.songs.at(at);
        }
        Song made = knownSongs.value(mid);
        made.mid = mid;
        return made;
    };
    const auto accepted = [&](const QString &code) {
        ++revision;
        return answer(code, QStringLiteral("ok"));
    };
    const QString noList = QStringLiteral("歌单不存在");

    if (type == QLatin1String("diy-add")) {
        const QString name = value("l");
        for (const List &list : std::as_const(*lists)) {
            if (list.title == name)
                return refused(QStringLiteral("歌单名已存在"));
        }
        // Skips numbers containing the member id, which would make the new list count as a default
        // list.
        while (QString::number(nextListId).contains(member))
            ++nextListId;
        List made;
        made.id = QString::number(nextListId++);
        made.title = name;
        lists->append(made);
        return accepted(made.id);
    }
    if (type == QLatin1String("diy-del") || type == QLatin1String("diy-update")) {
        List *list = find(value("d"));
        // The default list can be neither deleted nor renamed; it gets the same refusal as an
        // unknown id.
        if (!list || list->id.contains(member))
            return refused(noList);
        if (type == QLatin1String("diy-update")) {
            list->title = value("l");
        } else {
            const QString id = list->id;
            lists->removeIf([&id](const List &each) { return each.id == id; });
        }
        return accepted(QStringLiteral("1"));
    }
    if (type == QLatin1String("addsong") || type == QLatin1String("diy-addsong") ||
        type == QLatin1String("addsongs") || type == QLatin1String("diy-addsongs")) {
        // The diy- types name a list with d and their songs with q; the others use the default
        // list and s.
        const bool own = type.startsWith(QLatin1String("diy-"));
        List *list = own ? find(value("d")) : defaultList();
        if (!list)
            return refused(noList);
        const QStringList ids = value(own ? "q" : "s").split(QLatin1Char(','), Qt::SkipEmptyParts);
        // "addsong" and "diy-addsong" are the single forms, yet a comma-separated q or s still
        // adds each id given.
        const bool one = !type.endsWith(QLatin1Char('s'));
        QStringList left;
        for (const QString &id : ids) {
            // Ids already in the list, including an id repeated in the same request, are collected
            // in left.
            if (indexOf(*list, id) >= 0)
                left << id;
            else if (one)
                list->songs.prepend(song(id)); // as the player shows it: one song on top,
            else
                list->songs.append(song(id)); // several at the end
        }
        if (one)
            return left.isEmpty() ? accepted(QStringLiteral("1"))
                                  : refused(own ? QStringLiteral("已收藏") : QStringLiteral("已收藏1"));
        // For "a,b,c" with b already present, a and c are appended and the answer is
        // "b;ok;0;r<n+1>". When every id is left (or none was given), the code lists them, the
        // message is empty and the revision stays.
        return left.size() == ids.size()
                   ? answer(left.join(QLatin1Char(' ')), QString())
                   : accepted(left.isEmpty() ? QStringLiteral("1") : left.join(QLatin1Char(' ')));
    }
    if (type == QLatin1String("delsong") || type == QLatin1String("diy-delsong")) {
        const bool own = type == QLatin1String("diy-delsong");
        List *list = own ? find(value("d")) : defaultList();
        if (!list)
            return refused(noList);
        // Only one id, not split, and only its first occurrence is removed.
        const qsizetype at = indexOf(*list, value(own ? "q" : "s"));
        if (at < 0)
            return refused(QStringLiteral("歌曲不存在"));
        list->songs.removeAt(at);
        return accepted(QStringLiteral("1"));
    }
    if (type.endsWith(QLatin1String("MoveSongs"))) {
        List *source = nullptr;
        List *target = nullptr;
        if (type == QLatin1String("FromDiyToDefaultMoveSongs")) {
            source = find(value("d"));
            target = defaultList();
        } else if (type == QLatin1String("FromDefaultToDiyMoveSongs")) {
            source = defaultList();
            target = find(value("d"));
        } else {
            // Between two own lists the source is named by dd and the target by d.
            source = find(value("dd"));
            target = find(value("d"));
        }
        if (!source || !target || source == target)
            return refused(noList);
        const QStringList ids = value("q").split(QLatin1Char(','), Qt::SkipEmptyParts);
        QStringList left;
        for (const QString &id : ids) {
            const qsizetype at = indexOf(*source, id);
            if (at < 0) {
                left << id;
                continue;
            }
            const Song moved = source->songs.takeAt(at);
            // A song the target already holds is still taken out of the source, so the move then
            // only removes it.
            if (indexOf(*target, id) < 0)
                target->songs.append(moved);
        }
        return left.size() == ids.size()
                   ? answer(left.join(QLatin1Char(' ')), QString())
                   : accepted(left.isEmpty() ? QStringLiteral("1") : left.join(QLatin1Char(' ')));
    }
    // Reached only through editAnswer with a type not handled above, since install registers only
    // handled types.
    return refused(QStringLiteral("未知操作"));
}
