// The Qt headers most files of the project include, precompiled once for each of the three kinds
// of target (cmake/KvrPch.cmake): QtCore and QtNetwork here, QtGui in gui.h, QtWidgets in widgets.h.
// QtTest stays out: its headers read the per-module definitions.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

// A target without QtNetwork gets the precompiled header all the same (GCC does not look at include
// paths); this is only for the text, should GCC ever refuse the header.
#if __has_include(<QNetworkReply>)
#include <QNetworkAccessManager>
#include <QNetworkReply>
#endif
