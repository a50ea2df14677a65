// Showing a file in the file manager goes through the FileManager1 D-Bus interface. The test
// owns that name on a private session bus and checks what arrives.

#include "HangBound.h"
#include "kvrutil/kvrutil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTemporaryDir>
#include <QtTest>

// ShowItems is exported under the FileManager1 interface name, so D-Bus calls to it land here. It
// keeps the arguments of the last call and a call count for the test to read.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public slots:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        m_uris = uris;
        m_startupId = startupId;
        ++m_calls;
    }

public:
    QStringList m_uris;
    QString m_startupId;
    int m_calls = 0;
};

class TestShowFile : public QObject
{
    Q_OBJECT

private slots:
    void showsItem();
};

// The fake is registered at the well-known object path and service name before the call, so the
// library's request reaches it. The test then waits up to kHangMs for exactly one call, whose only
// URI must be the file's URL as QUrl encodes it.
void TestShowFile::showsItem()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY2(bus.isConnected(), "needs a session bus (run through dbus-run-session)");
    FakeFileManager manager;
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                               QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("歌手 - 歌名.mp3"));
    // The file is never created, since only the request sent over the bus is checked.
    g_openandSelectTheFile(file);
    QTRY_COMPARE_WITH_TIMEOUT(manager.m_calls, 1, kHangMs);
    QCOMPARE(manager.m_uris, QStringList{QUrl::fromLocalFile(file).toString()});
}

QTEST_GUILESS_MAIN(TestShowFile)
#include "tst_showfile.moc"
