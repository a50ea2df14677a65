#include "shell/kvrOwnBox.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace {

struct OwnBoxes
{
    int open = 0;
    bool retired = false;
    QList<QPointer<QDialog>> boxes;
};

// By owner; an entry lives while its owner has a box open.
QHash<const QWidget *, OwnBoxes> &owners()
{
    static QHash<const QWidget *, OwnBoxes> table;
    return table;
}

} // namespace

int kvrRunOwnBox(QWidget *owner, QDialog *box)
{
    if (!owner)
        return box->exec();
    OwnBoxes &entry = owners()[owner];
    // Retired while another of its boxes is still open: this one would only be closed again.
    if (entry.retired)
        return QDialog::Rejected;
    ++entry.open;
    entry.boxes.append(box);
    const QPointer<QWidget> alive(owner);
    const int result = box->exec();
    // The entry is looked up again: the loop may have added others and so moved this one.
    auto it = owners().find(owner);
    if (it == owners().end())
        return result;
    it->boxes.removeAll(box);
    if (--it->open == 0) {
        const bool retired = it->retired;
        owners().erase(it);
        // Posted from the handler's own loop level: the handler returns before the deletion, also
        // when it opens another loop meanwhile.
        if (retired && alive)
            alive->deleteLater();
    }
    return result;
}

bool kvrHasOwnBox(const QWidget *owner)
{
    const auto it = owners().constFind(owner);
    return it != owners().cend() && it->open > 0;
}

void kvrRetireWidget(QWidget *widget)
{
    if (!widget)
        return;
    const auto it = owners().find(widget);
    if (it == owners().end() || it->open == 0) {
        widget->deleteLater();
        return;
    }
    if (it->retired)
        return;
    it->retired = true;
    // Copied: a rejection may run code that opens or closes boxes.
    const QList<QPointer<QDialog>> boxes = it->boxes;
    for (const QPointer<QDialog> &box : boxes) {
        if (box)
            box->reject();
    }
}
