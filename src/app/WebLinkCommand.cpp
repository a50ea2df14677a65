#include "app/WebLinkCommand.h"

#include "services/core/SongId.h"
#include "services/core/TextCut.h"

#include <QStringTokenizer>
#include <QUrl>

#include <algorithm>

namespace {

// The command word stands after the scheme and host ("http://h/x/KEY=..."): "KEY=" found earlier
// would belong to the host or to nothing a page sends.
constexpr qsizetype kCommandFrom = 16;

// A field of an item (id, name, album) is cut here: a name longer than a file name can hold is
// no song's, and each field becomes a row's text that the play queue saves and shows.
constexpr qsizetype kMaxItemFieldChars = 255;

// The items of a play, add or download command without those whose id names no song (no song
// information can be asked for it), each id in its plain form and each other field cut to
// kMaxItemFieldChars; each item ends with "|".
QString songItems(QStringView items)
{
    const QStringView mark(u"[]");
    QString kept;
    for (const QStringView item : QStringTokenizer(items, u'|', Qt::SkipEmptyParts)) {
        const qsizetype idEnd = item.indexOf(mark);
        const QString id = g_songIdText(idEnd < 0 ? item : item.left(idEnd));
        if (id.isEmpty())
            continue;
        kept += id;
        if (idEnd >= 0) {
            for (const QStringView field : QStringTokenizer(item.sliced(idEnd + mark.size()), mark)) {
                kept += mark;
                kept += g_cutText(field, kMaxItemFieldChars);
            }
        }
        kept += u'|';
    }
    return kept;
}

} // namespace

QString WebLinkCommand::linkText(const QUrl &url)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(url.toEncoded()));
}

QString WebLinkCommand::sanitiseItems(QString items)
{
    for (QChar &c : items) {
        switch (c.unicode()) {
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
            c = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    return items;
}

WebLinkCommand WebLinkCommand::parse(const QString &text)
{
    WebLinkCommand command;
    // "LoveSinger" before "Love", which it contains.
    static const struct
    {
        const char *words[2];
        Kind kind;
    } table[] = {
        {{"KEY=JCplayer", "KEY=AllPlay"}, Play}, {{"KEY=Add", "KEY=AllAdd"}, Add},
        {{"KEY=Down", "KEY=AllDown"}, Down},     {{"KEY=LoveSinger", nullptr}, LoveSinger},
        {{"KEY=Love", "KEY=AllLove"}, Love},
    };
    for (const auto &row : table) {
        const bool matches = std::any_of(std::begin(row.words), std::end(row.words), [&](const char *word) {
            return word && text.contains(QLatin1String(word));
        });
        if (matches) {
            command.kind = row.kind;
            break;
        }
    }
    if (command.kind == Page)
        return command;

    const qsizetype key = text.indexOf(QLatin1String("KEY="), kCommandFrom);
    const qsizetype colon = key < 0 ? -1 : text.indexOf(QLatin1Char(':'), key + 4);
    if (colon < 0) {
        command.dropped = true;
        return command;
    }
    // ":" and the "//" after it.
    const QString items = text.mid(colon + 3);
    if (command.kind == LoveSinger) {
        const qsizetype dash = items.indexOf(QLatin1Char('-'));
        command.singerId = dash < 0 ? items : items.left(dash);
        command.singerName = dash < 0 ? QString() : items.mid(dash + 1);
        return command;
    }
    command.items = sanitiseItems(command.kind == Love ? items : songItems(items));
    if (command.kind == Play && text.contains(QLatin1String("/fmclass/"))) {
        command.radioChannel = true;
        const QLatin1String fmid("#fmid=");
        const qsizetype at = text.lastIndexOf(fmid);
        if (at >= 0) {
            const QString after = text.mid(at + fmid.size());
            const qsizetype end = after.indexOf(QLatin1String("#KEY="));
            if (end >= 0) {
                command.fmTypeFound = true;
                command.fmType = after.left(end);
            }
        }
    }
    return command;
}

WebLinkCommand::Boxes WebLinkCommand::boxes(bool bLoggedIn) const
{
    switch (kind) {
    case LoveSinger:
        // Without a member the login, also for a link that names no singer.
        if (!bLoggedIn)
            return OpensABox;
        return dropped ? NoBox : AnswersWithABox;
    case Love:
        return dropped ? NoBox : OpensABox;
    case Page:
    case Play:
    case Add:
    case Down:
        break;
    }
    return NoBox;
}

namespace {

// Every word a page's link or album call carries, with what it does (a command word without ":"
// does nothing: see effect()).
constexpr struct
{
    WebLinkCommand::Kind kind;
    WebLinkCommand::Route route; // for Page only
    WebLinkCommand::Effect effect;
} kPageWords[] = {
    // Plays the songs (a radio channel's link also sets the class the radio asks for).
    {WebLinkCommand::Play, WebLinkCommand::Refused, WebLinkCommand::ChangesWhatTheUserKeeps},
    // Adds the songs to the play queue, with a toast.
    {WebLinkCommand::Add, WebLinkCommand::Refused, WebLinkCommand::ChangesWhatTheUserKeeps},
    // Download rows, a toast, a box when a file cannot be saved.
    {WebLinkCommand::Down, WebLinkCommand::Refused, WebLinkCommand::ChangesWhatTheUserKeeps},
    // The login box, or the service keeps the singer and answers with a toast or a box.
    {WebLinkCommand::LoveSinger, WebLinkCommand::Refused, WebLinkCommand::ChangesWhatTheUserKeeps},
    // The login box, or the chooser of song lists.
    {WebLinkCommand::Love, WebLinkCommand::Refused, WebLinkCommand::ChangesWhatTheUserKeeps},
    // Logged, opened nowhere.
    {WebLinkCommand::Page, WebLinkCommand::Refused, WebLinkCommand::NoEffect},
    // The online section on its singers or topics tab, the singers page loading the link.
    {WebLinkCommand::Page, WebLinkCommand::SingersTab, WebLinkCommand::MovesTheWindow},
    {WebLinkCommand::Page, WebLinkCommand::SingersTabLoad, WebLinkCommand::MovesTheWindow},
    {WebLinkCommand::Page, WebLinkCommand::TopicsTab, WebLinkCommand::MovesTheWindow},
    // A drawer page opened, shown or loading another address.
    {WebLinkCommand::Page, WebLinkCommand::SingerPageTab, WebLinkCommand::MovesTheWindow},
    {WebLinkCommand::Page, WebLinkCommand::FirstDrawerPage, WebLinkCommand::MovesTheWindow},
    {WebLinkCommand::Page, WebLinkCommand::NewDrawerPage, WebLinkCommand::MovesTheWindow},
};

} // namespace

WebLinkCommand::Effect WebLinkCommand::effect(Route route, bool bLoggedIn) const
{
    // The favourite singer's asks for the login before it looks at what it carries.
    if (dropped)
        return kind == LoveSinger && !bLoggedIn ? CoversTheWindow : NoEffect;
    for (const auto &word : kPageWords) {
        if (word.kind == kind && (kind != Page || word.route == route))
            return word.effect;
    }
    return NoEffect;
}

bool WebLinkCommand::isWebAddress(const QString &text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool WebLinkCommand::isSingerPage(const QString &text)
{
    static const char *const tabs[] = {"singer_index", "Singer_new", "Singer_album", "Singer_info",
                                       "Singer_similar"};
    return std::any_of(std::begin(tabs), std::end(tabs), [&](const char *tab) {
        return text.contains(QLatin1String(tab), Qt::CaseInsensitive);
    });
}

WebLinkCommand::Route WebLinkCommand::route(const QString &text, const QString &siteBase)
{
    // Before anything else: the tests below look at the text anywhere, so "javascript:" text
    // that merely mentions a service address would pass them.
    if (!isWebAddress(text))
        return Refused;
    if (text == siteBase + QLatin1String("/Singer/geshou.html"))
        return SingersTab;
    if (text.contains(siteBase + QLatin1String("/Singer/alllet")))
        return SingersTabLoad;
    if (text == siteBase + QLatin1String("/zhuanti/zhuanti/1.html"))
        return TopicsTab;
    if (isSingerPage(text))
        return SingerPageTab;
    static const char *const shared[] = {"/bang/", "/search", "/album_info/"};
    if (std::any_of(std::begin(shared), std::end(shared), [&](const char *part) {
            return text.contains(QLatin1String(part), Qt::CaseInsensitive);
        }))
        return FirstDrawerPage;
    return NewDrawerPage;
}

QString WebLinkCommand::channelPageAddress(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}
