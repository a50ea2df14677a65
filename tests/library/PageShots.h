#pragma once

// A library or favourites page's picture at the pages' usual size, for the suites that take
// them (they put tests/online, where WindowScreenshots.h lives, on their include path).

#include "WindowScreenshots.h"

#include "services/core/Globals.h"

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// The start of a suite that takes pictures: Chinese texts, the installed style sheet, and the
// program's data folder inside dir. Fails the test when any of it does not hold.
inline void g_startPictureSuite(const QTemporaryDir &dir)
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QVERIFY(dir.isValid());
    QVERIFY(WindowScreenshots::dressApplication());
    g_sDataDir = dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(g_sDataDir));
}

// Saves the page's picture under name once its layout has settled at size, and fails the test
// when the picture did not save or a text of the page shows clipped. pauseMs lets the views' own
// deferred layouts (zero-time timers) run between the second resize and the grab; nothing checked
// depends on its length, as the loop runs every due event at least once whatever the machine.
inline void g_shootPage(QWidget *page, const QSize &size, const QString &name, int pauseMs)
{
    page->resize(size);
    QVERIFY(WindowScreenshots::settle(page));
    page->resize(size);
    QTest::qWait(pauseMs);
    QVERIFY(WindowScreenshots::save(page->grab().toImage(), name));
    QCOMPARE(WindowScreenshots::clippedText(page), QString());
}
