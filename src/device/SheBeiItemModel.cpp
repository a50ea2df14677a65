/*
 * Accepts every edit through the view, keeps no value and only emits dataChanged for that index.
 */
#include "device/SheBeiItemModel.h"

bool SheBeiItemModel::setData(const QModelIndex &index, const QVariant &, int)
{
    emit dataChanged(index, index);
    return true;
}
