#include "app/WebLinkCommand.h"

#include <QUrl>

#include <algorithm>

namespace {

// The command word stands after the scheme and host ("http://h/x/KEY=..."): "KEY=" found earlier
// would belong to the host or to nothing a page sends.
constexpr qsizetype kCommandFrom = 16;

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
    command.items = sanitiseItems(items);
    return command;
}
