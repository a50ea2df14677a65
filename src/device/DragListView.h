#pragma once

#include <QListView>
#include <QPointer>

class SheBeiForm;

// The song list of the transfer page: a drag of several rows checks them all, and whatever is
// dragged onto the device panel carries the mark the panel starts an import for.
class DragListView : public QListView
{
    Q_OBJECT
public:
    explicit DragListView(QWidget *parent = nullptr);

    void setPage(SheBeiForm *page);

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QPointer<SheBeiForm> m_pPage;
};
