// Text the shell shows: the Chinese face that stands in for the fonts the style sheet names, and
// messages holding a long unbroken word (a file path) in the message box and the toast. Run once
// at scale 1 and once with QT_SCALE_FACTOR=2.

#include "HangBound.h"
#include "shell/ShellGlobals.h"
#include "shell/kvrLabelInfoHint.h"
#include "shell/kvrMessageBox.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QTest>

namespace {

// A 300-character path, the kind of word a failed download or a broken list file reports: long
// folder names joined by "_", "-" and ".", which give the line breaking nothing to break at.
QString longPath()
{
    QString path = QStringLiteral("/media/usb0");
    for (int disc = 1; path.size() < 240; ++disc)
        path += QStringLiteral("/Music_Collection-2019_Remastered.Deluxe_Edition_Disc_%1_of_4").arg(disc);
    path += QStringLiteral("/01_Some-Singer_First.Song.Title_Live_at_the_Arena_2019_(Remastered).flac");
    return path.right(300).prepend(u'/').left(300);
}

// The coverage of everything `label` draws, and of the part drawn outside the room it has for its
// text (its contents rectangle; a glyph's antialiased edge may reach one pixel past it).
struct LabelInk
{
    double total = 0;
    double outside = 0;
};

LabelInk inkOf(QLabel *label)
{
    const qreal ratio = label->devicePixelRatioF();
    QImage image((QSizeF(label->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRect room = label->contentsRect().adjusted(-1, -1, 1, 1);
    LabelInk ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const double alpha = qAlpha(image.pixel(x, y)) / 255.0;
            ink.total += alpha;
            if (!room.contains(QPoint(int(x / ratio), int(y / ratio))))
                ink.outside += alpha;
        }
    }
    return ink;
}

// The coverage of `text` drawn in one line, nowhere cut off. However the lines of a label break,
// their glyphs cover as much as this; what a label cuts off at its edge is missing from its ink.
double inkOfOneLine(QString text, const QFont &font, qreal ratio)
{
    text.remove(u'\n');
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(text) + 20, metrics.height() + 20);
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.drawText(QPointF(10, 10 + metrics.ascent()), text);
    painter.end();
    double ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ink += qAlpha(image.pixel(x, y)) / 255.0;
    }
    return ink;
}

} // namespace

class TestShellText : public QObject
{
    Q_OBJECT

private slots:
    void chineseFontsUnderAnyLocale();
    void messageBoxShowsTheWholeText_data();
    void messageBoxShowsTheWholeText();
    void toastKeepsHeadAndTail();
};

void TestShellText::chineseFontsUnderAnyLocale()
{
    const QString cjk = QStringLiteral("Noto Sans CJK SC");
    if (!QFontDatabase::hasFamily(cjk))
        QSKIP("Noto Sans CJK SC is not installed (fonts-noto-cjk)");
    // The tests run under LANG=C.UTF-8, where a fallback would choose the Japanese forms.
    QCOMPARE(kvrInstallChineseFonts(), cjk);
    for (const QString &named : {QStringLiteral("微软雅黑"), QStringLiteral("宋体"), QStringLiteral("幼圆")})
        QCOMPARE(QFontInfo(QFont(named)).family(), cjk);
    QCOMPARE(QFontInfo(QApplication::font()).family(), cjk);
    // A widget without a font of its own draws with it too.
    QLabel label(QStringLiteral("歌词"));
    QCOMPARE(QFontInfo(label.font()).family(), cjk);
    // Installing again changes nothing: the face stays the first substitute.
    QCOMPARE(kvrInstallChineseFonts(), cjk);
    const QStringList substitutes = QFont::substitutes(QStringLiteral("宋体"));
    QCOMPARE(substitutes.size(), 1);
    QCOMPARE(substitutes.first().compare(cjk, Qt::CaseInsensitive), 0);
}

void TestShellText::messageBoxShowsTheWholeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("path") << QStringLiteral("不能保存文件 %1: 权限不够.").arg(longPath());
    QTest::newRow("unbroken name") << QStringLiteral("歌单文件已损坏：") + QString(120, u'歌') +
                                          QString(80, u'x');
    QTest::newRow("short") << QStringLiteral("确定要删除选中的歌曲吗？");
    QTest::newRow("prose and a path on lines of their own")
        << QStringLiteral("下载失败，请检查网络设置后再试。\n%1\n%1").arg(longPath().left(150));
}

void TestShellText::messageBoxShowsTheWholeText()
{
    QFETCH(QString, text);
    // The style sheet's bounds of the text label.
    qApp->setStyleSheet(QStringLiteral("#kvrMessageBox_label { min-width: 240px; max-width: 320px; "
                                       "margin: 20px 28px 18px 0px; }"));
    kvrMessageBox box(nullptr, QString(), text, 1);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box, kHangMs));
    auto *label = box.findChild<QLabel *>(QStringLiteral("kvrMessageBox_label"));
    QVERIFY(label);
    // The text as given: a path copied from the box is the path.
    QCOMPARE(label->text(), text);

    // Every line within the label's width and every line within its height, and the label within
    // the box's bounds.
    const LabelInk ink = inkOf(label);
    const double whole = inkOfOneLine(text, label->font(), label->devicePixelRatioF());
    QVERIFY2(qAbs(ink.total - whole) <= whole * 0.01,
             qPrintable(QStringLiteral("draws %1 of the text's ink %2").arg(ink.total).arg(whole)));
    QVERIFY2(ink.outside == 0, qPrintable(QStringLiteral("%1 of the ink outside").arg(ink.outside)));
    QVERIFY(label->contentsRect().width() <= 320);
    QVERIFY(box.rect().contains(QRect(label->mapTo(&box, QPoint(0, 0)), label->size())));
    qApp->setStyleSheet(QString());
}

void TestShellText::toastKeepsHeadAndTail()
{
    QWidget window;
    window.setGeometry(0, 0, 980, 716);
    kvrLabelInfoHint hint;
    const QString text = QStringLiteral("已下载完成：%1").arg(longPath());
    hint.showHint(&window, text);

    // Shortened in the middle to fit the window: the beginning says what happened, the end names
    // the file, and the whole text is the tool tip.
    const QString shown = hint.hintText();
    QVERIFY2(shown.size() < text.size(), qPrintable(shown));
    QVERIFY2(shown.startsWith(text.left(12)), qPrintable(shown));
    QVERIFY2(shown.endsWith(text.right(12)), qPrintable(shown));
    QCOMPARE(hint.toolTip(), text);
    QFont font = QApplication::font();
    font.setPixelSize(14);
    QCOMPARE(hint.stripWidth(), QFontMetrics(font).horizontalAdvance(shown) + 45);
    QVERIFY(hint.stripWidth() <= window.width() - 40);
    QVERIFY(hint.width() == hint.stripWidth());

    // A text that fits is shown whole, without a tool tip.
    hint.showHint(&window, QStringLiteral("已添加到播放列表"));
    QCOMPARE(hint.hintText(), QStringLiteral("已添加到播放列表"));
    QVERIFY(hint.toolTip().isEmpty());
}

QTEST_MAIN(TestShellText)
#include "tst_shelltext.moc"
