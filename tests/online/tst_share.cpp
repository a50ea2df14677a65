// The share dialog: the three share links (hosts from the configuration, every value encoded),
// what the dialog shares (the text as the user left it, the album picture of the cache or the
// default picture) and a picture of it at the player's look.

#include "HangBound.h"
#include "KvrTry.h"
#include "WindowScreenshots.h"
#include "online/WgtShare.h"
#include "services/core/Globals.h"
#include "services/net/ServiceEndpoints.h"
#include "services/pictures/PictureConstants.h"
#include "services/pictures/albumPicHandler.h"
#include "shell/kvrPixmap.h"

#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

namespace {

// A host with a port, so that encoding the page address inside a query value has a colon to encode
// as %3A.
const QString kSite = QStringLiteral("http://site.test.example:8080");
const QString kSiteName = QStringLiteral("%E6%BE%9C%E9%9F%B5%E9%9F%B3%E4%B9%90%E7%BD%91"); // 澜韵音乐网
// The page of song id 123 on kSite, /play/123.htm, percent-encoded whole as it appears inside a
// query value.
const QString kPage = QStringLiteral("http%3A%2F%2Fsite.test.example%3A8080%2Fplay%2F123.htm");

// Starts from the built-in hosts and points the site and all three share services at test names.
// This keeps the expected links independent of the built-in values. initTestCase installs these
// hosts and hostsFromTheInstallation restores them.
ServiceHosts testHosts()
{
    ServiceHosts hosts = ServiceHosts::builtIn();
    hosts.site = kSite;
    hosts.qzone = QStringLiteral("https://qz.test.example");
    hosts.weibo = QStringLiteral("https://wb.test.example");
    hosts.renren = QStringLiteral("https://rr.test.example");
    return hosts;
}

// A flat 100x60 picture as PNG bytes, in the form a finished download hands to the album cache.
QByteArray pngOf(const QColor &colour)
{
    QImage image(100, 60, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Sampling the centre still gives the fill colour after the dialog scales the picture. A null
// pixmap gives an invalid QColor, which matches no real colour.
QColor centreOf(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    return image.isNull() ? QColor() : QColor(image.pixel(image.width() / 2, image.height() / 2));
}

// The text value of a link's query: the key that carries the shared text per service.
QString textKey(WgtShare::Service service)
{
    switch (service) {
    case WgtShare::QZone:
        return QStringLiteral("desc");
    case WgtShare::Weibo:
        return QStringLiteral("title");
    case WgtShare::Renren:
        return QStringLiteral("description");
    }
    // Reached only for a value outside the three services.
    return QString();
}

QString pictureKey(WgtShare::Service service)
{
    // QZone takes the picture under "pics", and the other two services under "pic". The link tests
    // use this to read the value back.
    return service == WgtShare::QZone ? QStringLiteral("pics") : QStringLiteral("pic");
}

} // namespace

// Lets WgtShare::Service serve as a QTest data column and a QFETCH type.
Q_DECLARE_METATYPE(WgtShare::Service)

class TestShare : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Every address the dialog asked to open, in order. It is filled by the opener installed in
    // initTestCase and cleared in init, so each test counts only its own links.
    QList<QUrl> m_opened;
    // The album cache for the current test, recreated in init. g_pAlbumPicHandler points at it, so
    // the global is cleared before each reset.
    std::unique_ptr<albumPicHandler> m_pictures;
    // The window behind every dialog. Dialogs are parented to it and centred on it.
    QWidget m_main;

    // What the dialog opens, with the main window behind it.
    std::unique_ptr<WgtShare> shownDialog(const QString &title, const QString &artist, quint32 id)
    {
        // Parented to m_main, which the dialog uses for placement. The function returns null if
        // the dialog is not exposed within kHangMs, and every caller checks that with QVERIFY
        // before using it.
        auto dialog = std::make_unique<WgtShare>(&m_main);
        dialog->setShareInfo(title, artist, id);
        dialog->show();
        if (!QTest::qWaitForWindowExposed(dialog.get(), kHangMs))
            return nullptr;
        return dialog;
    }

    QToolButton *shareButton(WgtShare &dialog)
    {
        // Found by object name. The result is null if the dialog's share button carries another
        // name.
        return dialog.findChild<QToolButton *>(QStringLiteral("WgtShare_ptbShare"));
    }

    // The song the cache holds a picture of, as the song-information answer leaves it.
    QString cachePicture(quint32 id, const QString &songName, const QColor &colour)
    {
        // The address has its own query, with & in it, so sharing must encode the whole address
        // inside the picture value.
        const QString url = QStringLiteral("http://img.test.example/zj/%1.jpg?a=1&b=2").arg(id);
        QByteArray bytes = pngOf(colour);
        // Sets the current song the way the song-information answer leaves it, before the picture
        // is loaded. The picture is then filed under this id and under the name "artist - title".
        m_pictures->m_nCurSongId = id;
        m_pictures->m_sCurSongName = songName;
        m_pictures->saveAlbumInfo(id, QStringLiteral("叶惠美"), QStringLiteral("200"),
                                  QStringLiteral("周小伦"));
        // The bytes are passed as if they had just been downloaded from url, so the cache records
        // that address next to the file.
        m_pictures->loadAlbumPic(AlbumPicSource::kDownloaded, url, &bytes);
        // The picture's file is written off the GUI thread, then recorded.
        (void)QTest::qWaitFor([&] { return !m_pictures->getFilefromSongName(songName).isEmpty(); }, 20000);
        return url;
    }

private slots:
    void initTestCase()
    {
        // Every data folder lives under this temporary folder, which is removed when the test
        // object goes away.
        QVERIFY(m_dir.isValid());
        // Loads the player's style sheet so that dialogs are measured and grabbed at the player's
        // look.
        QVERIFY2(WindowScreenshots::dressApplication(), "ss.css is missing or does not decipher");
        g_setServiceHosts(testHosts());
        // urlOpener gives access to the opener the dialog shares through. Replacing it records
        // each link instead of launching a browser, and returning true reports success to the
        // dialog.
        WgtShare::urlOpener() = [this](const QUrl &url) {
            m_opened << url;
            return true;
        };
        // A frameless window at a fixed place, so the centring check and the grabs do not depend
        // on decorations.
        m_main.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        m_main.setGeometry(40, 30, 980, 716);
        m_main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_main, kHangMs));
    }
    void cleanupTestCase()
    {
        // The global pointer is cleared before the handler it points at is destroyed.
        g_pAlbumPicHandler = nullptr;
        m_pictures.reset();
        g_setServiceHosts(ServiceHosts::builtIn());
    }
    void init()
    {
        m_opened.clear();
        // A fresh data folder per test, named by the current time in milliseconds. A picture
        // cached by one test is therefore never found by the next.
        g_sDataDir = m_dir.filePath(QStringLiteral("data%1").arg(QDateTime::currentMSecsSinceEpoch()));
        QVERIFY(QDir().mkpath(g_sDataDir));
        // The old handler stays global until this line, so the pointer is cleared before
        // make_unique replaces it.
        g_pAlbumPicHandler = nullptr;
        m_pictures = std::make_unique<albumPicHandler>();
        // The handler is published as global only after its index has been read.
        KVR_TRY_VERIFY(m_pictures->isIndexRead());
        g_pAlbumPicHandler = m_pictures.get();
    }

    // Keys in the services' order; reserved characters of the text and of the picture's address
    // stay inside their values, and the hosts are the configured ones.
    void links_data()
    {
        QTest::addColumn<WgtShare::Service>("service");
        QTest::addColumn<QString>("expected");
        // The text of links, encoded. &, #, +, % and blanks are percent-encoded so that none of
        // them ends the value or splits it into another key.
        const QString text = QStringLiteral("A%26B%20%231%20%2B2%20100%25%20%E5%A5%BD%E6%AD%8C");
        // The picture address of links encoded whole, including its own ?, = and &.
        const QString pic = QStringLiteral("http%3A%2F%2Fimg.test.example%2Fp%2F1.jpg%3Fa%3D1%26b%3D2");
        // Each row fixes the order of the service's keys, the host from testHosts and the page of
        // id 123.
        QTest::newRow("qzone") << WgtShare::QZone
                               << "https://qz.test.example/cgi-bin/qzshare/cgi_qzshare_onekey?url=" + kPage +
                                      "&showcount=0&desc=" + text + "&title=" + kSiteName +
                                      "&site=" + kSiteName + "&pics=" + pic + "&otype=share";
        QTest::newRow("weibo") << WgtShare::Weibo
                               << "https://wb.test.example/share/share.php?url=" + kPage + "&title=" + text +
                                      "&appkey=417305862&language=zh_cn&pic=" + pic;
        // Renren also carries the site root, with its trailing slash, as resourceUrl.
        QTest::newRow("renren") << WgtShare::Renren
                                << "https://rr.test.example/dialog/share?resourceUrl="
                                   "http%3A%2F%2Fsite.test.example%3A8080%2F&srcUrl=" +
                                       kPage + "&pic=" + pic + "&title=" + kSiteName +
                                       "&description=" + text + "&charset=UTF-8";
    }
    void links()
    {
        QFETCH(WgtShare::Service, service);
        QFETCH(QString, expected);
        const QString text = QStringLiteral("A&B #1 +2 100% 好歌");
        const QString pic = QStringLiteral("http://img.test.example/p/1.jpg?a=1&b=2");
        // Builds the link from service, song id, text and picture address, with the hosts
        // installed by g_setServiceHosts.
        const QUrl url = WgtShare::shareUrl(service, 123, text, pic);
        QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
        // What the service reads back is what was given.
        const QUrlQuery query(url);
        // Decoding with the service's own keys must give back exactly the text and picture address
        // that went in.
        QCOMPARE(query.queryItemValue(textKey(service), QUrl::FullyDecoded), text);
        QCOMPARE(query.queryItemValue(pictureKey(service), QUrl::FullyDecoded), pic);
    }

    // The share hosts are read from the installation's "[hosts]" like the service's; a missing key
    // keeps the built-in page, whatever else the file names.
    void hostsFromTheInstallation()
    {
        // The QSettings lives in its own scope, so its values are written to the file before
        // fromIni reads it.
        const QString ini = m_dir.filePath(QStringLiteral("config.ini"));
        {
            QSettings settings(ini, QSettings::IniFormat);
            settings.setValue(QStringLiteral("hosts/site"), QStringLiteral("http://site.example"));
            settings.setValue(QStringLiteral("hosts/weibo"), QStringLiteral("https://weibo.example/"));
        }
        const ServiceHosts hosts = ServiceHosts::fromIni(ini);
        // The configured host keeps no trailing slash. Otherwise paths joined to it would start
        // with "//".
        QCOMPARE(hosts.weibo, QStringLiteral("https://weibo.example"));
        // QZone and Renren are not in the file, so they keep their built-in hosts even though the
        // file names other hosts.
        QCOMPARE(hosts.qzone, ServiceHosts::builtIn().qzone);
        QCOMPARE(hosts.renren, ServiceHosts::builtIn().renren);
        g_setServiceHosts(hosts);
        // Puts testHosts back even when a later check ends the test early.
        const auto restore = qScopeGuard([] { g_setServiceHosts(testHosts()); });
        // The page comes from the configured site and id 9. An empty text and picture still leave
        // empty title and pic keys in the link.
        QCOMPARE(WgtShare::shareUrl(WgtShare::Weibo, 9, QString(), QString()).toString(QUrl::FullyEncoded),
                 QStringLiteral(
                     "https://weibo.example/share/share.php?url=http%3A%2F%2Fsite.example%2Fplay%2F9.htm"
                     "&title=&appkey=417305862&language=zh_cn&pic="));
        // The QZone link starts with the built-in host, whatever site and Weibo host the file
        // names.
        QVERIFY(WgtShare::shareUrl(WgtShare::QZone, 9, QString(), QString())
                    .toString()
                    .startsWith(ServiceHosts::builtIn().qzone +
                                QStringLiteral("/cgi-bin/qzshare/cgi_qzshare_onekey?")));
    }

    // The text as the user left it goes out, by the service chosen (QZone unless another is);
    // without a picture in the cache the default picture shows and the picture value is empty.
    void sharesTheEditedText_data()
    {
        QTest::addColumn<WgtShare::Service>("service");
        QTest::addColumn<QString>("path");
        // This row clicks no choice, because QZone is already checked when the dialog opens.
        QTest::newRow("qzone left checked") << WgtShare::QZone << "/cgi-bin/qzshare/cgi_qzshare_onekey";
        QTest::newRow("weibo") << WgtShare::Weibo << "/share/share.php";
        QTest::newRow("renren") << WgtShare::Renren << "/dialog/share";
    }
    void sharesTheEditedText()
    {
        QFETCH(WgtShare::Service, service);
        QFETCH(QString, path);
        const auto dialog = shownDialog(QStringLiteral("晴天"), QStringLiteral("周小伦"), 123);
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QStringLiteral("WgtShare"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("分享歌曲"));
        QVERIFY(dialog->choice(WgtShare::QZone)->isChecked());
        QCOMPARE(dialog->textEdit()->toPlainText(),
                 QStringLiteral("我正在使用澜韵音乐播放器,聆听到这首好听的歌《晴天》送给您！"
                                "（分享自@澜韵音乐，听好歌上澜韵。）"));
        // Nothing is cached for id 123 in the fresh data folder, so the picture address is empty.
        QCOMPARE(dialog->pictureUrl(), QString());
        const QPixmap shown = dialog->pictureLabel()->pixmap();
        // The label's picture is 72x72 in device-independent pixels. Its centre matches the
        // default no-album picture.
        QCOMPARE(shown.deviceIndependentSize().toSize(), QSize(72, 72));
        QCOMPARE(centreOf(shown),
                 centreOf(kvrPixmap(QStringLiteral(":/qss/debug/images/btnimage/tp/noAlbumPic.png"))));

        // The & and # in the edited text must survive encoding into the link.
        const QString edited = QStringLiteral("这首 & 那首 #推荐");
        dialog->textEdit()->setPlainText(edited);
        // A click on another service's choice moves the selection. QZone needs no click.
        if (service != WgtShare::QZone)
            QTest::mouseClick(dialog->choice(service), Qt::LeftButton);
        QVERIFY(dialog->choice(service)->isChecked());
        // Sharing opens exactly one link through urlOpener and hides the dialog.
        shareButton(*dialog)->click();

        QCOMPARE(m_opened.size(), 1);
        const QUrl url = m_opened.first();
        QCOMPARE(url.path(), path);
        const QUrlQuery query(url);
        // The link carries the text as edited, not the text the dialog prepared.
        QCOMPARE(query.queryItemValue(textKey(service), QUrl::FullyDecoded), edited);
        // With no picture, the key is still present, with an empty value.
        QVERIFY(query.hasQueryItem(pictureKey(service)));
        QCOMPARE(query.queryItemValue(pictureKey(service)), QString());
        QVERIFY(!dialog->isVisible());
    }

    // The cache knows the song as artist " - " title: its picture shows and its address is shared.
    // A cached file that no longer loads leaves the label empty, and sharing still works.
    void albumPictureOfTheCache()
    {
        // The cache files the picture under "artist - title", the name the dialog builds from
        // setShareInfo.
        const QString url = cachePicture(123, QStringLiteral("周小伦 - 晴天"), QColor(200, 30, 40));
        {
            const auto dialog = shownDialog(QStringLiteral("晴天"), QStringLiteral("周小伦"), 123);
            QVERIFY(dialog);
            // The dialog shares the picture's download address, not the local file.
            QCOMPARE(dialog->pictureUrl(), url);
            QCOMPARE(dialog->pictureLabel()->pixmap().deviceIndependentSize().toSize(), QSize(72, 72));
            QCOMPARE(centreOf(dialog->pictureLabel()->pixmap()), QColor(200, 30, 40));
            // The default choice, QZone, so the picture is read back under "pics".
            shareButton(*dialog)->click();
            QCOMPARE(m_opened.size(), 1);
            QCOMPARE(QUrlQuery(m_opened.first()).queryItemValue(QStringLiteral("pics"), QUrl::FullyDecoded),
                     url);
        }

        QString file;
        // Returns the picture's address and sets file to its name relative to g_sDataDir.
        QCOMPARE(g_pAlbumPicHandler->getAlbumPicUrlfromFileName(QStringLiteral("周小伦 - 晴天"), file), url);
        // Deleting the file leaves the index entry in place. The address is still known, but the
        // picture no longer loads.
        QVERIFY(QFile::remove(g_sDataDir + QLatin1Char('/') + file));
        const auto dialog = shownDialog(QStringLiteral("晴天"), QStringLiteral("周小伦"), 123);
        QVERIFY(dialog);
        QCOMPARE(dialog->pictureUrl(), url);
        // The label stays empty, rather than falling back to the default picture.
        QVERIFY(dialog->pictureLabel()->pixmap().isNull());
        // Sharing does not depend on the picture loading: the second link still carries the cached
        // address.
        shareButton(*dialog)->click();
        QCOMPARE(m_opened.size(), 2);
        QCOMPARE(QUrlQuery(m_opened.last()).queryItemValue(QStringLiteral("pics"), QUrl::FullyDecoded), url);
    }

    void closeButtonsShareNothing()
    {
        const auto dialog = shownDialog(QStringLiteral("晴天"), QStringLiteral("周小伦"), 123);
        QVERIFY(dialog);
        // Centred on the main window.
        QVERIFY((dialog->geometry().center() - m_main.geometry().center()).manhattanLength() <= 2);
        // The close button is found by name. Closing hides the dialog and opens no link.
        dialog->findChild<QToolButton *>(QStringLiteral("WgtShare_ptbClose"))->click();
        QVERIFY(!dialog->isVisible());
        QVERIFY(m_opened.isEmpty());
    }

    void screenshot()
    {
        // Only song 124 has a cached picture. The loop grabs song 123 without a picture first,
        // then 124 with one.
        cachePicture(124, QStringLiteral("林忆 - 夜空中最亮的星"), QColor(42, 160, 82));
        for (const bool withPicture : {false, true}) {
            WgtShare dialog(&m_main);
            if (withPicture)
                dialog.setShareInfo(QStringLiteral("夜空中最亮的星"), QStringLiteral("林忆"), 124);
            else
                dialog.setShareInfo(QStringLiteral("晴天"), QStringLiteral("周小伦"), 123);
            QVERIFY(WindowScreenshots::settle(&dialog));
            // Any text that does not fit its widget fails the test and is shown as the message.
            const QString clipped = WindowScreenshots::clippedText(&dialog);
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
            // Saved as "share" or "share-picture", one file per case.
            QVERIFY(WindowScreenshots::save(WindowScreenshots::onBackdrop(dialog.grab(), 24),
                                            withPicture ? QStringLiteral("share-picture")
                                                        : QStringLiteral("share")));
            // Closed each round, so the next dialog is the only one on m_main.
            dialog.close();
        }
    }
};

QTEST_MAIN(TestShare)
#include "tst_share.moc"
