#pragma once

// A stacking window manager (openbox) on the test's own X server, as a user's desktop has one,
// and what it says about the windows it manages. Link the suite against PkgConfig::KVRSHELL_XCB.
//
// Started in the middle of a suite it manages the windows already shown as well; it is stopped
// when the object goes, so the suite's later tests see the bare server again.

#include "HangBound.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QList>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

class WindowManager
{
public:
    WindowManager() = default;
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;
    ~WindowManager() { stop(); }

    // Starts openbox and waits until it has announced itself on the root window
    // (_NET_SUPPORTING_WM_CHECK); false, with the reason in error(), when it did not.
    bool start()
    {
        if (!connection()) {
            m_error = QStringLiteral("not on an X server");
            return false;
        }
        m_process.setProgram(QStringLiteral("openbox"));
        // A manager that went a moment ago may still own the screen's selection: the new one
        // takes it over rather than give up.
        m_process.setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--replace")});
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start();
        if (!m_process.waitForStarted(kHangMs)) {
            m_error = QStringLiteral("openbox did not start (scripts/install-deps.sh installs it): ") +
                      m_process.errorString();
            return false;
        }
        if (!QTest::qWaitFor([this] { return running() || m_process.state() != QProcess::Running; },
                             120000) ||
            !running()) {
            m_error = QStringLiteral("openbox never took the screen");
            return false;
        }
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(kHangMs)) {
            m_process.kill();
            m_process.waitForFinished(kHangMs);
        }
        // The server lets the manager's selection and its check window go when it has handled the
        // end of the connection, which may come after the process has ended; until then a manager
        // started next would find the screen taken, and running() would still be true.
        (void)QTest::qWaitFor([this] { return !running(); }, kHangMs);
    }

    QString error() const { return m_error; }

    // Whether a window manager has announced itself: the root window's _NET_SUPPORTING_WM_CHECK
    // names a window whose own property names itself.
    bool running() const
    {
        const QList<quint32> check = windowsOf(root(), "_NET_SUPPORTING_WM_CHECK");
        return check.size() == 1 && windowsOf(check.first(), "_NET_SUPPORTING_WM_CHECK") == check;
    }

    // The managed windows from the bottom of the stack to its top (_NET_CLIENT_LIST_STACKING).
    QList<quint32> stacking() const { return windowsOf(root(), "_NET_CLIENT_LIST_STACKING"); }

    // The window the manager has given the focus (_NET_ACTIVE_WINDOW), 0 for none.
    quint32 activeWindow() const
    {
        const QList<quint32> active = windowsOf(root(), "_NET_ACTIVE_WINDOW");
        return active.isEmpty() ? 0 : active.first();
    }

    // Gives a shown top-level widget the focus and waits until the manager names it the active
    // window and the program agrees. Openbox takes the focus from every window once it has managed
    // those already shown; a request made before that is lost with it, and so is one that the
    // program, not yet aware of a manager, carried out by setting the X focus itself (it then still
    // believes the window active). So the request is made again until the manager answers it; each
    // wait is only a polling step, kHangMs alone stands for a hang.
    bool activate(QWidget *window) const
    {
        const auto active = [&] {
            return activeWindow() == quint32(window->winId()) &&
                   QGuiApplication::focusWindow() == window->windowHandle();
        };
        QDeadlineTimer deadline(kHangMs);
        do {
            window->activateWindow();
            if (QTest::qWaitFor(active, 2000))
                return true;
        } while (!deadline.hasExpired());
        return false;
    }

    // Where `window` lies in the stack: -1 when the manager does not list it.
    int stackIndex(WId window) const { return int(stacking().indexOf(quint32(window))); }

    // Where the X server has the top-left of a shown widget's window: the truth that the
    // program's own idea of its windows' places (mapToGlobal) must agree with.
    static QPoint serverPosition(const QWidget *window)
    {
        xcb_connection_t *c = connection();
        QPoint position;
        if (!c)
            return position;
        xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, xcb_window_t(window->winId()), root(), 0, 0), nullptr);
        if (reply)
            position = QPoint(reply->dst_x, reply->dst_y);
        std::free(reply);
        return position;
    }

private:
    static xcb_connection_t *connection()
    {
        const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 ? x11->connection() : nullptr;
    }

    static quint32 root()
    {
        xcb_connection_t *c = connection();
        return c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data->root : 0;
    }

    // A property of type WINDOW, as a list of window ids.
    static QList<quint32> windowsOf(quint32 window, const char *property)
    {
        xcb_connection_t *c = connection();
        QList<quint32> windows;
        if (!c || !window)
            return windows;
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, quint16(qstrlen(property)), property), nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_WINDOW, 0, 4096), nullptr);
            if (reply && reply->format == 32) {
                const auto *ids = static_cast<const quint32 *>(xcb_get_property_value(reply));
                for (int i = 0, n = xcb_get_property_value_length(reply) / 4; i < n; ++i)
                    windows << ids[i];
            }
            std::free(reply);
        }
        std::free(atom);
        return windows;
    }

    QProcess m_process;
    QString m_error;
};
