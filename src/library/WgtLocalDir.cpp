/*
 * Lists library songs by folder through LocalGroupPage and makes the shown folder's name label
 * clickable. A press on it opens that folder through a replaceable opener.
 */
#include "library/WgtLocalDir.h"

#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QUrl>

WgtLocalDir::WgtLocalDir(QWidget *parent)
    : LocalGroupPage(LocalGroupIndex::Kind::Folder, 8, QStringLiteral("WgtLocalSingerm_lvListSong"), parent)
{
    nameLabel()->setCursor(Qt::PointingHandCursor);
    nameLabel()->installEventFilter(this);
}

std::function<void(const QString &)> &WgtLocalDir::folderOpener()
{
    // The default opener hands the folder to the desktop as a local-file URL.
    static std::function<void(const QString &)> opener = [](const QString &folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    return opener;
}

bool WgtLocalDir::eventFilter(QObject *watched, QEvent *event)
{
    // A press on an empty name is ignored. The event always continues to the base filter, so it is
    // never consumed here.
    if (watched == nameLabel() && event->type() == QEvent::MouseButtonPress && !nameLabel()->text().isEmpty())
        folderOpener()(nameLabel()->text());
    return LocalGroupPage::eventFilter(watched, event);
}
