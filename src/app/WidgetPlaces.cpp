#include "app/WidgetPlaces.h"

#include "app/AppLog.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {
// Long enough for a layout, and the play panel's own placing after a resize, to be done.
constexpr int kSettleMs = 250;
} // namespace

void WidgetPlaces::installFromEnvironment()
{
    const QStringList names =
        qEnvironmentVariable("KVR_LOG_WIDGET_PLACES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (names.isEmpty())
        return;
    qApp->installEventFilter(new WidgetPlaces(names, qApp));
}

WidgetPlaces::WidgetPlaces(const QStringList &names, QObject *parent)
    : QObject(parent)
    , m_names(names)
    , m_pSettle(new QTimer(this))
{
    m_pSettle->setSingleShot(true);
    m_pSettle->setInterval(kSettleMs);
    connect(m_pSettle, &QTimer::timeout, this, &WidgetPlaces::report);
}

bool WidgetPlaces::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        // A window's change moves every widget in it; a widget's only itself.
        if (watched->isWidgetType() &&
            (static_cast<QWidget *>(watched)->isWindow() || m_names.contains(watched->objectName())))
            m_pSettle->start();
        break;
    default:
        break;
    }
    return false;
}

void WidgetPlaces::report()
{
    QHash<QString, QRect> places;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            if (m_names.contains(widget->objectName()) && !places.contains(widget->objectName()) &&
                widget->isVisible())
                places.insert(widget->objectName(), QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
        }
    }
    for (const QString &name : m_names) {
        const QRect place = places.value(name);
        const auto known = m_reported.constFind(name);
        if (known != m_reported.constEnd() && *known == place)
            continue;
        // Only a widget that was reported shown is reported hidden.
        if (place.isNull() && known == m_reported.constEnd())
            continue;
        m_reported.insert(name, place);
        if (place.isNull())
            qCInfo(lcApp).noquote() << QStringLiteral("place: %1 hidden").arg(name);
        else
            qCInfo(lcApp).noquote() << QStringLiteral("place: %1 %2 %3 %4 %5")
                                           .arg(name)
                                           .arg(place.x())
                                           .arg(place.y())
                                           .arg(place.width())
                                           .arg(place.height());
    }
}
