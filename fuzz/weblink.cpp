// The links of the service's pages: the input as a link's text and as a URL a page hands over.
// Whatever the link, the command must hold together: a dropped link carries nothing, only the
// song commands carry items and those hold none of the characters a file name may not, a singer
// is named only by the singer command, each song item is one item, and only web addresses are ever
// routed to a page.

#include "FuzzServices.h"

#include "app/WebLinkCommand.h"
#include "services/core/FavSongInfo.h"

#include <QUrl>

#include <cstdlib>

namespace {

void check(const QString &text)
{
    const WebLinkCommand command = WebLinkCommand::parse(text);
    if (command.dropped && (command.kind == WebLinkCommand::Page || !command.items.isEmpty()))
        std::abort();
    if (command.kind == WebLinkCommand::Page || command.kind == WebLinkCommand::LoveSinger) {
        if (!command.items.isEmpty())
            std::abort();
    }
    if (command.kind != WebLinkCommand::LoveSinger &&
        (!command.singerId.isEmpty() || !command.singerName.isEmpty()))
        std::abort();
    if (command.singerId.contains(QLatin1Char('-')))
        std::abort();
    for (const QChar c : command.items) {
        if (QStringView(u"/:*?\"<>").contains(c))
            std::abort();
    }
    if (command.radioChannel && command.kind != WebLinkCommand::Play)
        std::abort();
    if (command.fmTypeFound && (!command.radioChannel || command.fmType.contains(QLatin1String("#KEY="))))
        std::abort();

    // Each song is one item: no field reaches across a "|".
    const SongItems cut = g_cutSongItems(command.items);
    for (const _tag_favsonginfo_ &song : cut.songs) {
        if (song.mid.contains(QLatin1Char('|')) || song.mname.contains(QLatin1Char('|')) ||
            song.gsname.contains(QLatin1Char('|')))
            std::abort();
    }

    const WebLinkCommand::Route route = WebLinkCommand::route(text, QStringLiteral("http://site.example"));
    if (!WebLinkCommand::isWebAddress(text) && route != WebLinkCommand::Refused)
        std::abort();
    if (WebLinkCommand::isWebAddress(text) && route == WebLinkCommand::Refused)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::ServicesInput oneInput;
    const QByteArray input = fuzz::bytes(data, size);
    check(QString::fromUtf8(input));
    // As a page hands it over: parsed leniently, then read back through the link text.
    const QUrl url(QString::fromUtf8(input));
    check(WebLinkCommand::linkText(url));
    (void)WebLinkCommand::channelPageAddress(url);
    return 0;
}
