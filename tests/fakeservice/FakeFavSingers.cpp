/*
 * Keeps the fake service's favourite-singer state in one lock-guarded Data block and turns it into
 * the four answers. Every public method holds the lock for its whole run, including the body that
 * kvrDocument writes, so each answer comes from one consistent state. Copies of the object share
 * the same Data through the shared pointer, which is how install gives its handlers state that
 * stays alive. A member missing from the map gets a copy of the template on its first lookup, so a
 * later setTemplate reaches only members not looked up yet.
 */
#include "FakeFavSingers.h"

#include "FakeWebService.h"

#include <QHash>
#include <QXmlStreamWriter>

#include <functional>
#include <mutex>

struct FakeFavSingers::Data
{
    mutable std::mutex lock; // guards the members below
    // Searched in order by id, so with duplicate ids the first entry wins.
    QList<Singer> catalogue;
    // Member id to favourite singer ids, in order; an entry exists once the member was set or
    // looked up.
    QHash<QString, QStringList> members;
    QStringList templateIds;

    // Under lock.
    const Singer *singer(const QString &id) const
    {
        // The returned pointer points into catalogue and stays valid only while the lock is held
        // and the catalogue unchanged.
        for (const Singer &s : catalogue) {
            if (s.id == id)
                return &s;
        }
        return nullptr;
    }

    // Under lock. Null for an empty member id.
    QStringList *favouritesOf(const QString &memberId)
    {
        if (memberId.isEmpty())
            return nullptr;
        // A first lookup stores a copy of the template, so readers such as favourites() can add a
        // member entry.
        auto found = members.find(memberId);
        if (found == members.end())
            found = members.insert(memberId, templateIds);
        return &found.value();
    }
};

namespace {

// The body runs before this returns, so a caller's lock is still held while it reads the state.
QByteArray kvrDocument(const std::function<void(QXmlStreamWriter &)> &body)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("kvr"));
    body(xml);
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

QString value(const QUrlQuery &query, const char *key)
{
    // A missing key gives an empty string, which favouritesOf treats as no member.
    return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

} // namespace

FakeFavSingers::FakeFavSingers()
    : m_data(std::make_shared<Data>())
{
}

FakeFavSingers::~FakeFavSingers() = default;

void FakeFavSingers::setCatalogue(const QList<Singer> &singers)
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    m_data->catalogue = singers;
}

void FakeFavSingers::setFavourites(const QString &memberId, const QStringList &singerIds)
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    m_data->members.insert(memberId, singerIds);
}

QStringList FakeFavSingers::favourites(const QString &memberId) const
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    const QStringList *ids = m_data->favouritesOf(memberId);
    return ids ? *ids : QStringList();
}

void FakeFavSingers::setTemplate(const QStringList &singerIds)
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    m_data->templateIds = singerIds;
}

QByteArray FakeFavSingers::favouritesAnswer(const QString &memberId) const
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    const QStringList *ids = m_data->favouritesOf(memberId);
    // The lambda runs inside kvrDocument, so ids is still read under the guard taken above.
    return kvrDocument([&](QXmlStreamWriter &xml) {
        if (!ids)
            return;
        for (const QString &id : *ids) {
            const Singer *s = m_data->singer(id);
            xml.writeStartElement(QStringLiteral("singer"));
            xml.writeTextElement(QStringLiteral("singerid"), id);
            // A favourite id missing from the catalogue is still listed, with an empty name.
            xml.writeTextElement(QStringLiteral("singername"), s ? s->name : QString());
            xml.writeEndElement();
        }
    });
}

QByteArray FakeFavSingers::songsAnswer(const QString &singerId) const
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    const Singer *s = m_data->singer(singerId);
    return kvrDocument([&](QXmlStreamWriter &xml) {
        // An unknown singer gives an empty kvr root.
        if (!s)
            return;
        for (const Song &song : s->songs) {
            xml.writeStartElement(QStringLiteral("Song"));
            xml.writeTextElement(QStringLiteral("ID"), song.id);
            xml.writeTextElement(QStringLiteral("ZhuanJiId"), song.albumId);
            xml.writeTextElement(QStringLiteral("MusicName"), song.title);
            xml.writeTextElement(QStringLiteral("zhuanjiName"), song.album);
            xml.writeTextElement(QStringLiteral("mp3_time"), song.seconds);
            xml.writeTextElement(QStringLiteral("singerid"), s->id);
            xml.writeTextElement(QStringLiteral("singername"), s->name);
            xml.writeEndElement();
        }
    });
}

QByteArray FakeFavSingers::addAnswer(const QUrlQuery &query) const
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    const QString id = value(query, "singerid");
    // The member's entry is made from the template here, before the singer is checked, so even a
    // refused add can create it.
    QStringList *ids = m_data->favouritesOf(value(query, "userid"));
    if (!ids || !m_data->singer(id))
        return "0";
    if (ids->contains(id))
        return "-1";
    ids->append(id);
    return "1";
}

QByteArray FakeFavSingers::deleteAnswer(const QUrlQuery &query) const
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    QStringList *ids = m_data->favouritesOf(value(query, "userid"));
    // removeAll drops every copy of the id; the singer need not be in the catalogue, and a missing
    // member or id answers "0".
    return ids && ids->removeAll(value(query, "singerid")) > 0 ? "1" : "0";
}

void FakeFavSingers::install(FakeWebService *service) const
{
    // The handlers hold a copy of this object (its state is shared), which outlives it.
    const FakeFavSingers self = *this;
    // Each route is this prefix followed by the request type.
    const QString api = QStringLiteral("/do/apiHandler.ashx?t=");
    service->setHandler(FakeHost::Service, api + QStringLiteral("FavoriteSinger"),
                        [self](const FakeRequest &r) {
                            return FakeAnswer::xml(self.favouritesAnswer(value(r.query(), "loginid")));
                        });
    service->setHandler(FakeHost::Service, api + QStringLiteral("SingerSong"), [self](const FakeRequest &r) {
        return FakeAnswer::xml(self.songsAnswer(value(r.query(), "singerid")));
    });
    service->setHandler(FakeHost::Service, api + QStringLiteral("AddColl"),
                        [self](const FakeRequest &r) { return FakeAnswer::text(self.addAnswer(r.query())); });
    service->setHandler(FakeHost::Service, api + QStringLiteral("DeleteColl"), [self](const FakeRequest &r) {
        return FakeAnswer::text(self.deleteAnswer(r.query()));
    });
}
