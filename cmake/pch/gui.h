// The common headers of a target that has QtGui but not QtWidgets (cmake/KvrPch.cmake).
#pragma once

#include "core.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStandardItemModel>
