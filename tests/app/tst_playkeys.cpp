// The play panel's keys through the real main window, whatever has the focus in it: a play list
// page, a page of the service, the search box or a text field of a page. A text field keeps the
// keys it types and edits with; everywhere else the panel takes them. Keys with Ctrl are let go
// Ctrl first, as a quick hand often does.

#include "HangBound.h"
#include "MainWindowHarness.h"
#include "online/KvrWebView.h"
#include "online/MyWebView.h"
#include "playlists/PlayListFile.h"
#include "playlists/WgtPlaylistRecent.h"
#include "playlists/kvrListView.h"
#include "shell/SliderClick.h"

#include <QAbstractButton>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QToolButton>
#include <QWebEnginePage>

#include <memory>
#include <vector>

namespace {

constexpr int kLoadTimeoutMs = kHangMs;
constexpr int kVolume = 5000;

// Words to select above a text field.
const char kPage[] = "<html><body><p id=words>歌词与歌手</p><input id=field></body></html>";

enum class Place
{
    List,      // the recently played list, a row current
    Page,      // a page of the service, some of its words selected
    SearchBox, // the window's search box
    PageField, // a text field of that page
};

enum class Panel
{
    Prev,
    Next,
    DesktopLyrics,
    LyricBox,
    PlayPause,
    VolumeUp,
    VolumeDown,
};

// Whether the widget takes typing: a page's focus widget does while a text field of the page has
// the focus.
bool typingInto(QWidget *widget)
{
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(widget, &query);
    return query.value(Qt::ImEnabled).toBool();
}

// Counts the presses of one key that reach a widget, that is, that no shortcut took.
class PressCounter : public QObject
{
public:
    PressCounter(QWidget *widget, int key)
        : m_key(key)
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == m_key)
            ++count;
        return false;
    }

private:
    int m_key;
};

} // namespace

Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(Panel)

class tst_PlayKeys : public QObject
{
    Q_OBJECT

private:
    MainWindowHarness m_h;

    MainWindow *window() const { return m_h.window.get(); }
    MyWebView *page() const { return m_h.access().webViews().first(); }

    // The button a key clicks; none for the volume keys.
    QAbstractButton *buttonOf(Panel panel) const
    {
        switch (panel) {
        case Panel::Prev:
            return m_h.child<QToolButton>("btnPrev");
        case Panel::Next:
            return m_h.child<QToolButton>("btnNext");
        case Panel::DesktopLyrics:
            return m_h.child<QAbstractButton>("btncLRC");
        case Panel::LyricBox:
            return m_h.child<QAbstractButton>("m_ppbcLRCBox");
        case Panel::PlayPause:
            return m_h.child<QToolButton>("btnplay");
        case Panel::VolumeUp:
        case Panel::VolumeDown:
            break;
        }
        return nullptr;
    }

    // Runs the script in the page until it answers true (the page may still be loading).
    static bool pageSays(KvrWebView *view, const QString &script)
    {
        struct State
        {
            bool said = false;
            bool waiting = false;
        };
        const auto state = std::make_shared<State>();
        return QTest::qWaitFor(
            [&] {
                if (!state->waiting) {
                    state->waiting = true;
                    view->page()->runJavaScript(script, [state](const QVariant &answer) {
                        state->said = answer.toBool();
                        state->waiting = false;
                    });
                }
                return state->said;
            },
            kLoadTimeoutMs);
    }

    // Gives the focus to the place; target is the widget that has it.
    void focus(Place place, QWidget *&target)
    {
        MainWindow *w = window();
        w->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), kHangMs);
        switch (place) {
        case Place::List: {
            m_h.child<QToolButton>("left_tbPlaylist")->click();
            w->showThePlaylistWgt(1);
            auto *recent = m_h.child<WgtPlaylistRecent>("mainm_wPlaylistRecent");
            kvrListView *list = recent->listView();
            list->setCurrentIndex(recent->model()->index(1, 0));
            list->setFocus();
            target = list;
            break;
        }
        case Place::Page:
        case Place::PageField: {
            m_h.child<QToolButton>("left_tbWeb")->click();
            KvrWebView *view = page()->webView();
            // The page's render widget (the focus proxy) may be made anew while the page settles;
            // the focus is asked for until the one there has it.
            const auto focused = [&] {
                view->setFocus();
                target = view->focusProxy();
                return target && target->hasFocus();
            };
            QTRY_VERIFY_WITH_TIMEOUT(focused(), kLoadTimeoutMs);
            const bool field = place == Place::PageField;
            // Asked again until the page has loaded the elements it works on.
            QVERIFY(pageSays(view, field ? QStringLiteral("(function () {"
                                                          "  var f = document.getElementById('field');"
                                                          "  if (!f) return false;"
                                                          "  f.focus();"
                                                          "  return document.activeElement === f;"
                                                          "})()")
                                         : QStringLiteral("(function () {"
                                                          "  var w = document.getElementById('words');"
                                                          "  if (!w) return false;"
                                                          "  document.activeElement.blur();"
                                                          "  getSelection().selectAllChildren(w);"
                                                          "  return true;"
                                                          "})()")));
            QTRY_VERIFY_WITH_TIMEOUT(focused(), kLoadTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(typingInto(target) == field, kLoadTimeoutMs);
            if (!field)
                QTRY_VERIFY_WITH_TIMEOUT(view->hasSelection(), kLoadTimeoutMs);
            break;
        }
        case Place::SearchBox:
            target = m_h.child<QLineEdit>("RightSearchEdt");
            target->setFocus();
            break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(target->hasFocus(), kLoadTimeoutMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_h.prepare());
        m_h.fake.setAnswer(FakeHost::Service, QStringLiteral("/keys.html"),
                           FakeAnswer::text(kPage, 200, "text/html"));
        // Rows of the recently played list, so that the list has a current row; the play queue
        // stays empty, so the panel's commands play nothing.
        std::vector<_tag_playlistsonginfo_> songs(3);
        QList<const _tag_playlistsonginfo_ *> rows;
        for (int i = 0; i < int(songs.size()); ++i) {
            songs[i].type = 3;
            songs[i].title = QStringLiteral("第%1首").arg(i + 1);
            songs[i].filePath = m_h.dir.filePath(QStringLiteral("%1.mp3").arg(i));
            songs[i].Duartion = QStringLiteral("03:07");
            songs[i].bytesize = QStringLiteral("0");
            rows << &songs[i];
        }
        QVERIFY(PlayListFile(g_sDataDir, kRecentList).save(rows));
        QVERIFY(m_h.makeWindow());
        QCOMPARE(m_h.child<WgtPlaylistRecent>("mainm_wPlaylistRecent")->rowCount(), 3);

        page()->load(m_h.fake.baseUrl(FakeHost::Service) + QStringLiteral("/keys.html"));
        QTRY_VERIFY_WITH_TIMEOUT(page()->url().path() == QStringLiteral("/keys.html") && !page()->isLoading(),
                                 kLoadTimeoutMs);
        QVERIFY(page()->lastLoadOk());
    }

    void cleanupTestCase()
    {
        if (m_h.window)
            m_h.window->freeMem();
        m_h.window.reset();
    }

    void init()
    {
        m_h.access().volumeSlider()->setValue(kVolume);
        QTRY_VERIFY_WITH_TIMEOUT(!m_h.access().busy(), kHangMs);
    }

    void cleanup()
    {
        // The lyric switches back off: the lyric box hides the pages.
        for (QAbstractButton *lyrics :
             {m_h.child<QAbstractButton>("btncLRC"), m_h.child<QAbstractButton>("m_ppbcLRCBox")}) {
            if (lyrics->isChecked())
                lyrics->click();
        }
    }

    void keysWhateverHasTheFocus_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<Panel>("panel");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("panelTakesIt");

        // What a focused text field does with the key.
        enum class InField
        {
            Keeps,  // types or edits with it
            Leaves, // has no use for it
            Varies, // Ctrl+D: a page's field deletes with it on X11, the search box leaves it
        };
        const struct
        {
            Panel panel;
            QKeyCombination keys;
            const char *name;
            InField inField;
        } panelKeys[] = {
            {Panel::Prev, Qt::CTRL | Qt::Key_Left, "Ctrl+Left", InField::Keeps},
            {Panel::Next, Qt::CTRL | Qt::Key_Right, "Ctrl+Right", InField::Keeps},
            {Panel::DesktopLyrics, Qt::CTRL | Qt::Key_D, "Ctrl+D", InField::Varies},
            {Panel::LyricBox, Qt::CTRL | Qt::Key_C, "Ctrl+C", InField::Keeps},
            {Panel::PlayPause, QKeyCombination(Qt::Key_Space), "Space", InField::Keeps},
            {Panel::VolumeUp, Qt::CTRL | Qt::Key_Up, "Ctrl+Up", InField::Leaves},
            {Panel::VolumeDown, Qt::CTRL | Qt::Key_Down, "Ctrl+Down", InField::Leaves},
        };
        const struct
        {
            Place place;
            const char *name;
            bool textField;
        } places[] = {{Place::List, "list", false},
                      {Place::Page, "page", false},
                      {Place::SearchBox, "search box", true},
                      {Place::PageField, "page field", true}};
        for (const auto &place : places) {
            for (const auto &key : panelKeys) {
                if (place.textField && key.inField == InField::Varies)
                    continue;
                QTest::addRow("%s in %s", key.name, place.name)
                    << place.place << key.panel << key.keys.key() << key.keys.keyboardModifiers()
                    << !(place.textField && key.inField == InField::Keeps);
            }
        }
    }

    void keysWhateverHasTheFocus()
    {
        QFETCH(Place, place);
        QFETCH(Panel, panel);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, panelTakesIt);
        QWidget *target = nullptr;
        focus(place, target);
        if (QTest::currentTestFailed())
            return;

        QAbstractButton *button = buttonOf(panel);
        std::unique_ptr<QSignalSpy> clicked;
        if (button)
            clicked = std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked);
        PressCounter reached(target, key);

        const bool ctrl = modifiers & Qt::ControlModifier;
        if (ctrl)
            QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(target, key, modifiers);
        if (ctrl)
            QTest::keyRelease(target, Qt::Key_Control);
        QTest::keyRelease(target, key);

        if (!panelTakesIt) {
            // The field got the key: no shortcut took it.
            QCOMPARE(reached.count, 1);
            if (button)
                QCOMPARE(clicked->count(), 0);
            QCOMPARE(m_h.access().volumeSlider()->value(), kVolume);
            return;
        }
        if (button) {
            QTRY_COMPARE_WITH_TIMEOUT(clicked->count(), 1, kHangMs);
            if (button->isCheckable())
                QVERIFY(button->isChecked());
        } else {
            QCOMPARE(m_h.access().volumeSlider()->value(),
                     panel == Panel::VolumeUp ? kVolume + 500 : kVolume - 500);
        }
        // Taken as a shortcut, the key does not also move the list's row or scroll the page.
        QCOMPARE(reached.count, 0);
    }
};

QTEST_MAIN(tst_PlayKeys)
#include "tst_playkeys.moc"
