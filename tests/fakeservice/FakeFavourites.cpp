#include "FakeFavourites.h"

#include "FakeWebService.h"

#include <QHash>
#include <QXmlStreamWriter>

#include <mutex>

struct FakeFavourites::Data
{
    mutable std::mutex lock; // guards the two below
    QHash<QString, QList<List>> members;
    QList<List> templateLists;

    // Under lock.
    const QList<List> *listsOf(const QString &memberId)
    {
        if (memberId.isEmpty())
            return nullptr;
        auto found = members.find(memberId);
        if (found != members.end())
            return &found.value();
        if (templateLists.isEmpty())
            return nullptr;
        QList<List> copy = templateLists;
        copy.first().id = memberId;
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

QByteArray document(const std::function<void(QXmlStreamWriter &)> &body)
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

void FakeFavourites::setTemplate(const QList<List> &lists)
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    m_data->templateLists = lists;
}

QByteArray FakeFavourites::listsAnswer(const QString &memberId) const
{
    std::lock_guard<std::mutex> guard(m_data->lock);
    const QList<List> *lists = m_data->listsOf(memberId);
    return document([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(QStringLiteral("gdlist"));
        xml.writeStartElement(QStringLiteral("defaultlist"));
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
            const bool isDefault = list.id.contains(memberId);
            if ((listId == QLatin1String("0") && isDefault) || list.id == listId) {
                found = &list;
                break;
            }
        }
    }
    return document([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(QStringLiteral("gdmusic"));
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
    const auto songs = [self](const FakeRequest &request) {
        const QUrlQuery query = request.query();
        return FakeAnswer::xml(
            self.songsAnswer(query.queryItemValue(QStringLiteral("n"), QUrl::FullyDecoded),
                             query.queryItemValue(QStringLiteral("d"), QUrl::FullyDecoded)));
    };
    // The default list's route too, over the fixed answer the default fixtures give it.
    service->setHandler(FakeHost::Account, path + QStringLiteral("?t=diy-gdmusic"), songs);
    service->setHandler(FakeHost::Account, path + QStringLiteral("?t=diy-gdmusic&d=0"), songs);
}
