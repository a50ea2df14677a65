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
    auto *places = new WidgetPlaces(names, qApp);
    // The widgets made before (the main window, the desktop lyrics) were shown without it.
    for (QWidget *widget : QApplication::allWidgets()) {
        if (places->m_nameSet.contains(widget->objectName()))
            places->m_seen[widget->objectName()].append(widget);
    }
    qApp->installEventFilter(places);
}

WidgetPlaces::WidgetPlaces(const QStringList &names, QObject *parent)
    : QObject(parent)
    , m_names(names)
    , m_nameSet(names.begin(), names.end())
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
        // A window's change moves every widget in it; a widget's only itself. A widget of a
        // watched name is shown before anything can be reported of it, so its first Show makes
        // it known.
        if (watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            const QString name = widget->objectName();
            const bool named = m_nameSet.contains(name);
            if (named && !m_seen.value(name).contains(widget))
                m_seen[name].append(widget);
            if (named || widget->isWindow())
                m_pSettle->start();
        }
        break;
    default:
        break;
    }
    return false;
}

void WidgetPlaces::report()
{
    for (const QString &name : m_names) {
        QRect place;
        QList<QPointer<QWidget>> &widgets = m_seen[name];
        widgets.removeAll(QPointer<QWidget>());
        for (const QPointer<QWidget> &widget : std::as_const(widgets)) {
            // Renamed since: no longer the widget of that name.
            if (widget->objectName() == name && widget->isVisible()) {
                place = QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
                break;
            }
        }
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
