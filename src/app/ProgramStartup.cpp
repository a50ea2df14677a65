#include "app/ProgramStartup.h"

#include "app/AppLog.h"
#include "kvrutil/SimpleCrypt.h"
#include "platform/RegularFile.h"
#include "services/core/EncipheredFile.h"
#include "services/core/Globals.h"
#include "services/core/SettingsKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

const QString kInstanceMutex = QStringLiteral("[{EFEB2EF6-F8E0-AE44-BABE-1BBEF2C7FD56}]");

namespace {

// No style sheet of this program comes near this; a larger file is not ours.
constexpr qint64 kMaxStyleSheetBytes = 16 * 1024 * 1024;

} // namespace

void g_chooseWebRendering()
{
    // The service's pages (home, corner dialog, radio channel, drawer) share one renderer process
    // instead of one each; a page of another site still gets its own.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--process-per-"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                flags.isEmpty() ? "--process-per-site" : flags + " --process-per-site");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qgetenv("QT_QUICK_BACKEND") != "software") {
        // The web pages want one shared GL context before the application exists.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return;
    }
    // Drawn in software, the pages run the engine without a GPU, and no widget of the player draws
    // with GL: the window system's GL stack (Mesa's software renderer with LLVM, some 40 MB) would
    // be loaded at start and never used. The web engine's library asks for the shared context as
    // it is loaded; that is taken back here, since nothing would use it either.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
}

QString g_prepareDataDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    // mkpath: on a fresh account the parents are missing too, and nothing would be kept.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return {};
    return dir;
}

bool g_seedUserConfig(const QString &appDir, const QString &dataDir)
{
    const QString target = dataDir + QLatin1Char('/') + UserKeys::kFileName;
    const QFileInfo existing(target);
    const bool tooLarge = g_isSettingsFileTooLarge(target);
    if ((existing.exists() && !existing.isFile() && !existing.isDir()) || tooLarge) {
        // A FIFO, a device or a socket: every settings access would open it, and a FIFO blocks
        // that open until a writer comes, before the window was ever shown. A file larger than any
        // settings file would be read whole on every access. It is kept aside and the seed takes
        // its place, as for a damaged data file.
        const QString aside = g_moveFileAside(target);
        qCWarning(lcApp).noquote() << target
                                   << (tooLarge ? "is larger than any settings file:"
                                                : "is not a regular file:")
                                   << (aside.isEmpty() ? QStringLiteral("it cannot be kept aside")
                                                       : QStringLiteral("kept as ") + aside);
    }
    if (QFileInfo::exists(target))
        return true;
    return QFile::copy(appDir + QLatin1Char('/') + UserKeys::kFileName, target) &&
           QFile::setPermissions(target,
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

StyleSheetLoad g_loadStyleSheet(const QString &path)
{
    StyleSheetLoad result;
    QByteArray bytes;
    if (!g_readRegularFile(path, &bytes, nullptr, kMaxStyleSheetBytes))
        return result;
    const QString cipher = QString::fromLatin1(bytes);
    const QByteArray plain = g_crypt.decryptToByteArray(cipher);
    if (plain.isEmpty())
        return result;
    result.styleSheet = QString::fromUtf8(plain);
    const qsizetype marker = result.styleSheet.indexOf(QLatin1String("kvrkvrkvr*"));
    result.styleVars = marker < 0 ? result.styleSheet : result.styleSheet.left(marker);
    result.ok = !result.styleSheet.isEmpty();
    return result;
}

QString g_integrityMessage()
{
    return QCoreApplication::translate("main", "程序完整性出现问题, 请重新安装或者在") +
           QStringLiteral("https://www.vyoplayer.example/") +
           QCoreApplication::translate("main", "最上方“意见箱”中进行反馈");
}

QString g_secondStartText()
{
    return QCoreApplication::translate("main", "已有一个实例在运行，但找不到它的主窗口！");
}
