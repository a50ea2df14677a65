#pragma once

#include <QStandardItemModel>

// The song model of the transfer page: its rows change only through their items, so an edit
// through the view (a check-box click the style turns into setData) stores nothing; it only
// tells the view to repaint the row.
class SheBeiItemModel : public QStandardItemModel
{
    Q_OBJECT
public:
    using QStandardItemModel::QStandardItemModel;

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
};
