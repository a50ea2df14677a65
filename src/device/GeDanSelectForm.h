#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

class DelegateGeDanSelect;
class QLabel;
class QListView;
class QModelIndex;
class QPushButton;
class QStandardItemModel;

// The small pop-up at the mouse cursor that lists the user's online song lists when a web page
// asks to collect songs: one click on a list adds the songs to it, the entry "添加到新建歌单"
// below the lists creates a new list for them first.
//
// The songs and the lists offered for them wait in the song-list holder (g_pGedanSelect), filled
// by the opener just before; the pop-up reads it at click time, and the holder refuses a row
// past the lists it holds now, so a stale row never adds to another list. The favourite lists
// page takes the service's answer. The pop-up closes on a click on a list, on Escape and when it
// loses the activation; opened with open(), it is deleted when it closes.
//
// A modal dialog (the login, the new list's name) takes the activation and so closes the pop-up
// while it runs; those are started after the click's handler has returned, so the pop-up is never
// deleted under its own feet. GUI thread only.
class GeDanSelectForm : public QWidget
{
    Q_OBJECT
public:
    // songIds: the ids of the songs to add, each once, joined with ",".
    GeDanSelectForm(QWidget *parent, const QString &songIds);
    ~GeDanSelectForm() override;

    // The opening: a pop-up without parent, deleted on close, one row per list name (in the
    // favourite lists page's order, as WgtFavLists::getGedanNameandId gives them), at the given
    // screen position and shown. Nothing opens without ids (null).
    static GeDanSelectForm *open(const QString &songIds, const QStringList &listNames,
                                 const QPoint &globalPos);

    QString songIds() const { return m_sSongIds; }
    // One item per list, its text the list's name; the opener fills it.
    QStandardItemModel *model() const { return m_pModel; }
    QListView *listView() const { return m_pListView; }
    QWidget *newListRow() const { return m_pNewListRow; }
    QLabel *newListPicture() const { return m_pLabel; }
    QPushButton *newListButton() const { return m_pToolButton; }

public slots:
    void on_listView_clicked(const QModelIndex &index);
    void on_toolButton_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setNewListHover(bool hovered);

    QString m_sSongIds;
    QStandardItemModel *m_pModel = nullptr;
    QListView *m_pListView = nullptr;
    DelegateGeDanSelect *m_pDelegate = nullptr;
    QWidget *m_pNewListRow = nullptr;
    QLabel *m_pLabel = nullptr;
    QPushButton *m_pToolButton = nullptr;
};
