/*
 * Builds every endpoint prefix of the web service from one ServiceHosts value and keeps one set in
 * force, built lazily and replaceable. The constructor joins host bases with fixed paths. The
 * programming-interface stems share one handler prefix ending in "?t=", so each stem adds only its
 * operation and its first query name. g_endpoints builds the instance on first use: from the
 * installation's configuration when an application object exists, from the built-in hosts
 * otherwise. g_setServiceHosts and g_loadServiceHosts rebuild it in place. g_getSongInfoUrl
 * derives a song's information address from its numeric id.
 */
#include "services/net/ServiceEndpoints.h"

#include "services/core/SongId.h"

#include <QCoreApplication>

#include <optional>

// hosts is initialised from h before the body runs, so the references below point into this
// object's own copy, not into the caller's.
ServiceEndpoints::ServiceEndpoints(const ServiceHosts &h)
    : hosts(h)
{
    const QString &service = hosts.service;
    const QString &site = hosts.site;
    const QString &account = hosts.account;
    const QString &image = hosts.image;
    // Every programming-interface stem starts with this prefix; a stem then adds its operation
    // after "t=" and the name of its first query value, to which the sender appends the value.
    const QString api = service + QLatin1String("/do/apiHandler.ashx?t=");

    serviceApiBase = service;
    serviceWebBase = service;
    imageBase = image;

    urlIndex = site + QLatin1String("/sgbox/urlindex.asp");
    songInfoBase = site + QLatin1String("/html/pxml/");

    // The song-list addresses carry the service host's bare name in their path, so a service
    // base's scheme and port contribute nothing here.
    const QString listStem = account + QLatin1String("/api/") + hosts.serviceHostName();
    favLists = listStem + QLatin1String("/gdlist.asp?t=diy-all&n=");
    favListDetail = listStem + QLatin1String("/gdlist.asp?t=diy-gdmusic&n=");
    forgetPasswordPage = account + QLatin1String("/reg/getpass.asp");
    registrationPage = account + QLatin1String("/reg/reg.asp");
    suggestionPage = account + QLatin1String("/gbook/?r=ruanjian");

    webSearchPage = serviceWebBase + QLatin1String("/search.aspx?keyword=");
    homePage = serviceWebBase + QLatin1String("/index.html");
    chartPage = serviceWebBase + QLatin1String("/bang.html");
    singerPage = serviceWebBase + QLatin1String("/geshou.html");
    categoryPage = serviceWebBase + QLatin1String("/fenlei.html");
    topicPage = serviceWebBase + QLatin1String("/zhuanti.html");

    login = api + QLatin1String("login&n=");
    netList = service + QLatin1String("/user/phb_2.xml");
    deleteList = api + QLatin1String("diy-del&n=");
    delSongDefault = api + QLatin1String("delsong&n=");
    delSongOwn = api + QLatin1String("diy-delsong&n=");
    createList = api + QLatin1String("diy-add&n=");
    addSongDefault = api + QLatin1String("addsong&n=");
    addSongOwn = api + QLatin1String("diy-addsong&n=");
    renameList = api + QLatin1String("diy-update&n=");
    instantSearch = api + QLatin1String("diySearch&k=");
    favouriteSingers = api + QLatin1String("FavoriteSinger&loginid=");
    singerSongs = api + QLatin1String("SingerSong&singerid=");
    lyricSearch = api + QLatin1String("GetLrcContent&keyword=");
    navigation = service + QLatin1String("/navtag.xml");
    onlineCount = service + QLatin1String("/do/apihandler.ashx?t=OnlineCount");
    qqLoginCheck = service + QLatin1String("/do/qqloginHandler.ashx?t=islogin&key=");
    moreRadioSongs = api + QLatin1String("GetMoreFmSongs_new&fmid=");
    addSongsDefault = api + QLatin1String("addsongs&n=");
    addSongsOwn = api + QLatin1String("diy-addsongs&n=");
    addFavouriteSinger = api + QLatin1String("AddColl&singerid=");
    moveDefaultToOwn = api + QLatin1String("FromDefaultToDiyMoveSongs&n=");
    moveOwnToDefault = api + QLatin1String("FromDiyToDefaultMoveSongs&n=");
    moveOwnToOwn = api + QLatin1String("FromDiyToDiyMoveSongs&n=");
    singerBigImages = api + QLatin1String("GetHDSinger&n=");
    deleteFavouriteSinger = api + QLatin1String("DeleteColl&userid=");

    singerThumbBase = image + QLatin1String("/pic/gstx/");

    userClientHandle = service + QLatin1String("/app/UserClientHandle.ashx");
    playStates = api + QLatin1String("getqinquan");
    fmClasses = service + QLatin1String("/do/apihandler.ashx?t=GetFMClass");
    externalAddress = service + QLatin1String("/client/ip.ashx");

    songPageBase = site + QLatin1String("/play/");
    qzoneSharePage = hosts.qzone + QLatin1String("/cgi-bin/qzshare/cgi_qzshare_onekey");
    weiboSharePage = hosts.weibo + QLatin1String("/share/share.php");
    renrenSharePage = hosts.renren + QLatin1String("/dialog/share");
}

namespace {

// A function-local static, built on the first call; every caller shares this one slot, and it
// stays empty until someone asks or sets it.
std::optional<ServiceEndpoints> &current()
{
    static std::optional<ServiceEndpoints> endpoints;
    return endpoints;
}

} // namespace

const ServiceEndpoints &g_endpoints()
{
    auto &endpoints = current();
    if (!endpoints) {
        // Without a QCoreApplication there is no application directory to read configuration from,
        // so the built-in hosts are used.
        if (QCoreApplication::instance())
            endpoints.emplace(ServiceHosts::forInstallation(QCoreApplication::applicationDirPath()));
        else
            endpoints.emplace(ServiceHosts::builtIn());
    }
    return *endpoints;
}

void g_setServiceHosts(const ServiceHosts &hosts)
{
    // emplace destroys whatever the slot held, including endpoints that g_endpoints built lazily,
    // and builds the new set in the same place.
    current().emplace(hosts);
}

void g_loadServiceHosts(const QString &appDir)
{
    current().emplace(ServiceHosts::forInstallation(appDir));
}

QString g_getSongInfoUrl(const QString &id)
{
    // Anything but a song id names no song: it must neither change the address's shape nor
    // overflow into another song's folder; and one song has one address, whatever zeros lead.
    const quint32 value = g_songIdValue(id);
    // The check also keeps value - 1 from wrapping below zero for an unsigned 0.
    if (value == 0)
        return QString();
    // Folders hold 10000 ids each: 10000 gives 9999 / 10000 + 1 = folder 1, while 10001 and 12345
    // give folder 2, so the latter address ends in "2/12345.xml".
    const quint32 folder = (value - 1) / 10000 + 1;
    return g_endpoints().songInfoBase + QString::number(folder) + QLatin1Char('/') + QString::number(value) +
           QLatin1String(".xml");
}
