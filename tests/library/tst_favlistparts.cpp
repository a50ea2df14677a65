// The parts of the favourite lists that need no service: the reading of the song-list answers
// and the song-list name dialog's checks.

#include "library/FavListAnswers.h"
#include "library/kvrInputWidget.h"
#include "platform/TimeScale.h"
#include "platform/XmlAnswer.h"
#include "shell/kvrMessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

class tst_FavListParts : public QObject
{
    Q_OBJECT

private:
    // Presses "确定" and answers the message box it may open; returns the box's text ("" for none).
    static QString confirm(kvrInputWidget &dialog)
    {
        QString said;
        QTimer poll;
        // Holds the text of the box's "kvrMessageBox_label"; it stays empty when no box shows up
        // before `confirm` returns.
        poll.setInterval(10);
        // Polls every 10 ms rather than waiting once. If a box is shown modally inside `click()`,
        // the timer still fires in that box's event loop, closes it, and lets `click()` return.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<kvrMessageBox *>(widget);
                if (!box || !box->isVisible())
                    continue;
                for (const QLabel *label : box->findChildren<QLabel *>()) {
                    // Only the label with this object name is taken as the message, so any other
                    // label in the box is ignored.
                    if (label->objectName() == QLatin1String("kvrMessageBox_label"))
                        said = label->text();
                }
                // Closes every visible box, whether or not it had a matching label.
                box->close();
            }
        });
        poll.start();
        // The timer is local, so it stops when `confirm` returns. A box opened after the click
        // finishes would go unanswered and unrecorded.
        dialog.findChild<QPushButton *>(QStringLiteral("inputwgt_pbOk"))->click();
        return said;
    }

private slots:
    // Set once, before any test slot runs.
    void initTestCase() { kvrSetTimeScale(0.05); }

    void listsAnswer()
    {
        // The two entries are `<gd>` and `<x>`, so any element name under `<defaultlist>` counts
        // as a list.
        const FavListAnswers::Lists lists = FavListAnswers::parseLists(QStringLiteral(
            "<gdlist><defaultlist>"
            "<gd><id>20001</id><title><![CDATA[我喜欢]]></title><pic><![CDATA[http://p/1.png]]></pic></gd>"
            "<x><id><![CDATA[3001]]></id><title>plain</title><pic>http://p/2.png</pic></x>"
            "</defaultlist></gdlist>"));
        QVERIFY(lists.valid);
        QCOMPARE(lists.lists.size(), 2);
        QCOMPARE(lists.lists.at(0).sId, QStringLiteral("20001"));
        QCOMPARE(lists.lists.at(0).sListName, QStringLiteral("我喜欢"));
        QCOMPARE(lists.lists.at(0).sPic, QStringLiteral("http://p/1.png"));
        // Any element name; the id may be CDATA; a plain title or cover counts as none.
        QCOMPARE(lists.lists.at(1).sId, QStringLiteral("3001"));
        QCOMPARE(lists.lists.at(1).sListName, QString());
        QCOMPARE(lists.lists.at(1).sPic, QString());
        // An empty `<defaultlist>` is a valid answer with zero lists, unlike the refused texts in
        // `notAnAnswer`.
        const FavListAnswers::Lists none =
            FavListAnswers::parseLists(QStringLiteral("<a><defaultlist/></a>"));
        QVERIFY(none.valid);
        QVERIFY(none.lists.isEmpty());
    }

    // A text that is not the answer asked for, a well-formed page among them, is no answer: read as
    // one without lists or songs, it would replace the user's with nothing.
    void notAnAnswer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not xml") << QStringLiteral("<gdlist><defaultlist>");
        QTest::newRow("empty") << QString();
        QTest::newRow("maintenance page") << QStringLiteral("<html><body>维护中</body></html>");
        QTest::newRow("no lists element") << QStringLiteral("<a/>");
        // `<defaultlist>` must be a direct child of the root element; one level deeper is refused.
        QTest::newRow("lists element deeper") << QStringLiteral("<a><b><defaultlist/></b></a>");
    }
    void notAnAnswer()
    {
        QFETCH(QString, text);
        // Both parsers refuse the same five texts.
        QVERIFY(!FavListAnswers::parseLists(text).valid);
        QVERIFY(!FavListAnswers::parseSongs(text).valid);
    }

    void songsAnswer()
    {
        // Of the three `<m>` entries, the one without a `<mid>` is dropped. The one with only a
        // `<mid>` is kept, and its time and size fall back to zero texts.
        const FavListAnswers::Songs songs = FavListAnswers::parseSongs(QStringLiteral(
            "<gdmusic><diyid>3001</diyid><defaultlist>"
            "<m><mid>1</mid><mname><![CDATA[a/b:c*?\"<>\\|]]></mname><gsname>歌手</gsname><gsid>9</gsid>"
            "<zjname>专辑</zjname><zjid>7</zjid><mp3time>245.9</mp3time><mp3size>5242880</mp3size></m>"
            "<m><mname>no id</mname></m>"
            "<m><mid>2</mid></m>"
            "</defaultlist></gdmusic>"));
        QVERIFY(songs.valid);
        QVERIFY(songs.hasDiyId);
        QCOMPARE(songs.diyId, QStringLiteral("3001"));
        QCOMPARE(songs.songs.size(), 2);
        const _tag_favsonginfo_ &first = songs.songs.at(0);
        // Each of `/ : * ? " < >` becomes `_`, while the backslash and `|` stay: `a/b:c*?"<>\|`
        // reads as `a_b_c_____\|`.
        QCOMPARE(first.mname, QStringLiteral("a_b_c_____\\|"));
        QCOMPARE(first.gsname, QStringLiteral("歌手"));
        QCOMPARE(first.gsid, QStringLiteral("9"));
        QCOMPARE(first.zjid, QStringLiteral("7"));
        // 245.9 s is truncated to 245 s, which is 4 min 5 s.
        QCOMPARE(first.mp3time, QStringLiteral("04:05"));
        // 5242880 bytes is 5 × 1048576, shown with one decimal.
        QCOMPARE(first.mp3size, QStringLiteral("5.0M"));
        QCOMPARE(songs.songs.at(1).mp3time, QStringLiteral("00:00"));
        QCOMPARE(songs.songs.at(1).mp3size, QStringLiteral("0.0M"));
        // An empty `<diyid/>` counts as no list id.
        QVERIFY(!FavListAnswers::parseSongs(QStringLiteral("<a><diyid/><defaultlist/></a>")).hasDiyId);
    }

    // A list of many songs, each a dozen nodes, is read whole: more nodes than any answer read on
    // the window's thread may have.
    void aLongListIsReadWhole()
    {
        const int count = 6000;
        QString xml = QStringLiteral("<gdmusic><diyid>3001</diyid><defaultlist>");
        for (int i = 1; i <= count; ++i) {
            xml += QStringLiteral(
                       "<m><mid>%1</mid><mname><![CDATA[歌%1]]></mname><gsname><![CDATA[歌手]]></gsname>"
                       "<gsid>9</gsid><zjname><![CDATA[专辑]]></zjname><zjid>7</zjid><mp3time>245</mp3time>"
                       "<mp3size>5242880</mp3size></m>")
                       .arg(i);
        }
        xml += QStringLiteral("</defaultlist></gdmusic>");
        // 6000 songs at 12 nodes each is 72000 nodes. This check makes sure the answer really
        // exceeds `kvrxml::kMaxXmlNodes`, so the test proves the song reader is not held to that
        // bound.
        QVERIFY(count * 12 > kvrxml::kMaxXmlNodes);
        const FavListAnswers::Songs songs = FavListAnswers::parseSongs(xml);
        QVERIFY(songs.valid);
        QCOMPARE(songs.songs.size(), count);
        // The last song's name confirms that nothing was cut off at the end.
        QCOMPARE(songs.songs.last().mname, QStringLiteral("歌%1").arg(count));
    }

    void durations_data()
    {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("minutes and seconds") << "245"
                                             << "04:05";
        QTest::newRow("fraction truncated") << "59.99"
                                            << "00:59";
        // Minutes are not folded into hours: 3600 s reads as 60:00.
        QTest::newRow("an hour") << "3600"
                                 << "60:00";
        QTest::newRow("empty") << ""
                               << "00:00";
        QTest::newRow("not a number") << "abc"
                                      << "00:00";
        // A negative number gives the same text as no number.
        QTest::newRow("negative") << "-5"
                                  << "00:00";
    }
    void durations()
    {
        QFETCH(QString, seconds);
        QFETCH(QString, text);
        QCOMPARE(FavListAnswers::durationText(seconds), text);
    }

    void nameChecks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("message"); // "" when accepted
        QTest::addColumn<QString>("name");
        // The names already taken, shared by most rows.
        const QStringList lists = {QStringLiteral("我喜欢的歌曲"), QStringLiteral("ABC")};
        QTest::newRow("empty") << "" << lists << "名称不能为空"
                               << "";
        QTest::newRow("only spaces") << "   " << lists << "名称不能为空"
                                     << "";
        QTest::newRow("taken") << "ABC" << lists << "相同名称的列表已经存在,请重新填写"
                               << "";
        // The typed text is trimmed before it is compared with the taken names.
        QTest::newRow("taken once trimmed") << "  ABC " << lists << "相同名称的列表已经存在,请重新填写"
                                            << "";
        // The comparison is case-sensitive, so "abc" does not clash with "ABC".
        QTest::newRow("other case") << "abc" << lists << ""
                                    << "abc";
        QTest::newRow("trimmed") << "  旅途 " << lists << ""
                                 << "旅途";
        // Characters with meaning in a query string are accepted as typed; `acceptedName` returns
        // them unchanged.
        QTest::newRow("query characters") << "a&d=5#+%" << lists << ""
                                          << "a&d=5#+%";
        QTest::newRow("the preset name") << "新建列表" << lists << ""
                                         << "新建列表";
        // The preset name is refused only when it is itself in the taken list.
        QTest::newRow("the preset name taken")
            << "新建列表" << QStringList({QStringLiteral("新建列表")}) << "相同名称的列表已经存在,请重新填写"
            << "";
    }
    void nameChecks()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, existing);
        QFETCH(QString, message);
        QFETCH(QString, name);
        QWidget parent;
        // The preset name fills the line edit, selected, under the new-list title.
        kvrInputWidget dialog(&parent, QStringLiteral("新建列表"));
        QCOMPARE(dialog.titleLabel()->text(), QStringLiteral("创建新歌单"));
        QCOMPARE(dialog.lineEdit()->selectedText(), QStringLiteral("新建列表"));
        // The taken names are set directly, before the dialog is shown and confirmed.
        dialog.m_slExistingNames = existing;
        dialog.lineEdit()->setText(typed);
        dialog.show();
        QCOMPARE(confirm(dialog), message);
        // The dialog's result is Accepted only when no box was raised, and Rejected (its initial
        // value) while it stays open after a refusal.
        QCOMPARE(dialog.result(), message.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(dialog.acceptedName(), name);
        // A refused name leaves the dialog open with the text as it was.
        QCOMPARE(dialog.isVisible(), !message.isEmpty());
        // A refusal leaves the typed text untrimmed.
        QCOMPARE(dialog.lineEdit()->text(), typed);
    }

    void typingIsLimited()
    {
        kvrInputWidget dialog(nullptr, QStringLiteral("新建列表"));
        dialog.show();
        // Typing replaces the preselected text; a backquote and a 31st character do not go in.
        QTest::keyClicks(dialog.lineEdit(), QStringLiteral("a`b"));
        QCOMPARE(dialog.lineEdit()->text(), QStringLiteral("ab"));
        // 40 characters are typed; only the first 30 are kept.
        QTest::keyClicks(dialog.lineEdit(), QString(40, QLatin1Char('x')));
        QCOMPARE(dialog.lineEdit()->text().size(), 30);
    }

    void closingGivesNoName_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("title bar") << "close";
        QTest::newRow("escape") << "escape";
    }
    void closingGivesNoName()
    {
        QFETCH(QString, how);
        kvrInputWidget dialog(nullptr, QStringLiteral("新建列表"));
        // `exec()` blocks, so the close is queued to run inside its event loop.
        QTimer::singleShot(0, &dialog, [&] {
            if (how == QLatin1String("cancel"))
                dialog.findChild<QPushButton *>(QStringLiteral("inputwgt_pbCancel"))->click();
            else if (how == QLatin1String("close"))
                dialog.findChild<QToolButton *>(QStringLiteral("kvrTitleBar_btnclose"))->click();
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        // All three ways of closing give 0.
        QCOMPARE(dialog.exec(), 0);
        // A closed dialog offers no name, not even the preset.
        QCOMPARE(dialog.acceptedName(), QString());
    }
};

QTEST_MAIN(tst_FavListParts)
#include "tst_favlistparts.moc"
