// The commands the service's page links carry, read without a window: the command table and its
// order, the command position, the items and their sanitising, the singer item, dropped links.

#include "app/WebLinkCommand.h"
#include "services/core/FavSongInfo.h"

#include <QTest>
#include <QUrl>

class tst_WebLinkCommand : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<QString>("items");

        const QString base = QStringLiteral("http://site.example/ZiDingYiSHouCang/");
        QTest::newRow("page") << QStringLiteral("http://site.example/bang/1.html")
                              << int(WebLinkCommand::Page) << false << QString();
        QTest::newRow("play") << base + QStringLiteral("KEY=JCplayer://1[]a - b[]c|")
                              << int(WebLinkCommand::Play) << false << QStringLiteral("1[]a - b[]c|");
        QTest::newRow("all play") << base + QStringLiteral("KEY=AllPlay://1[]a-b|2[]c-d|")
                                  << int(WebLinkCommand::Play) << false << QStringLiteral("1[]a-b|2[]c-d|");
        QTest::newRow("add, colon in the album")
            << base + QStringLiteral("KEY=Add://1[]a - b[]live: 1/2|") << int(WebLinkCommand::Add) << false
            << QStringLiteral("1[]a - b[]live_ 1_2|");
        QTest::newRow("down, unsafe characters")
            << base + QStringLiteral("KEY=Down://1[]a*b?\"<c>\\d|") << int(WebLinkCommand::Down) << false
            << QStringLiteral("1[]a_b___c_\\d|");
        QTest::newRow("love") << base + QStringLiteral("KEY=Love://1[]a - b|") << int(WebLinkCommand::Love)
                              << false << QStringLiteral("1[]a - b|");
        QTest::newRow("all love") << base + QStringLiteral("KEY=AllLove://") << int(WebLinkCommand::Love)
                                  << false << QString();
        QTest::newRow("love singer before love") << base + QStringLiteral("KEY=LoveSinger://601-林晓雨")
                                                 << int(WebLinkCommand::LoveSinger) << false << QString();
        QTest::newRow("no colon after the word")
            << base + QStringLiteral("KEY=Add") << int(WebLinkCommand::Add) << true << QString();
        // The word counts only after the scheme and host.
        QTest::newRow("word inside the host")
            << QStringLiteral("http://KEY=Down:x") << int(WebLinkCommand::Down) << true << QString();
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(bool, dropped);
        QFETCH(QString, items);
        const WebLinkCommand command = WebLinkCommand::parse(text);
        QCOMPARE(int(command.kind), kind);
        QCOMPARE(command.dropped, dropped);
        QCOMPARE(command.items, items);
    }

    void singerItemAndDecoding()
    {
        const QUrl clicked(QStringLiteral("http://site.example/x/KEY=LoveSinger://601-林晓 雨&x"));
        const WebLinkCommand command = WebLinkCommand::parse(WebLinkCommand::linkText(clicked));
        QCOMPARE(command.singerId, QStringLiteral("601"));
        QCOMPARE(command.singerName, QStringLiteral("林晓 雨&x"));
    }

    void songItems_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QStringList>("songs"); // "id/singer/title"
        QTest::addColumn<QString>("idText");

        QTest::newRow("duplicates kept, ids once")
            << QStringLiteral("5[]甲 - 一|6[]乙-二|5[]甲 - 一|")
            << QStringList{QStringLiteral("5/甲/一"), QStringLiteral("6/乙/二"), QStringLiteral("5/甲/一")}
            << QStringLiteral("5,6");
        QTest::newRow("whole ids") << QStringLiteral("312[]a-b|12[]c-d|")
                                   << QStringList{QStringLiteral("312/a/b"), QStringLiteral("12/c/d")}
                                   << QStringLiteral("312,12");
        QTest::newRow("no dash, first dash, empty items")
            << QStringLiteral("|7[]独唱||8[]a - b-c[]album|")
            << QStringList{QStringLiteral("7//独唱"), QStringLiteral("8/a/b-c")} << QStringLiteral("7,8");
        QTest::newRow("empty") << QString() << QStringList() << QString();
    }

    void songItems()
    {
        QFETCH(QString, items);
        QFETCH(QStringList, songs);
        QFETCH(QString, idText);
        const SongItems cut = g_cutSongItems(items);
        QStringList got;
        for (const _tag_favsonginfo_ &song : cut.songs)
            got << song.mid + QLatin1Char('/') + song.gsname + QLatin1Char('/') + song.mname;
        QCOMPARE(got, songs);
        QCOMPARE(cut.idText, idText);
    }
};

QTEST_GUILESS_MAIN(tst_WebLinkCommand)
#include "tst_weblinkcommand.moc"
