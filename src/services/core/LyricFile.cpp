/*
 * Stores and reads the per-song lyric files through the shared cipher. The writer refuses any text
 * or cipher text above the bounds the reader applies, so what it stores fits what the reader
 * accepts. The reader adds the plain-text bound on top of g_readEncipheredFile.
 */
#include "services/core/LyricFile.h"

#include "kvrutil/AtomicSave.h"
#include "kvrutil/SimpleCrypt.h"
#include "services/core/LogCategories.h"

#include <QDir>
#include <QFileInfo>

bool g_storeLyricFile(const QString &path, const QString &text, SimpleCrypt &crypt, QString *errorText)
{
    // Anything already at path, file or folder, counts as stored and is left untouched.
    if (QFileInfo::exists(path))
        return true;
    // Every refusal logs the reason, hands it to the caller when errorText is given, and becomes
    // the function's false.
    const auto refuse = [&](const QString &why) {
        qCDebug(lcCore).noquote() << "lyric not stored:" << path << why;
        if (errorText)
            *errorText = why;
        return false;
    };
    const QByteArray plain = text.toUtf8();
    if (plain.isEmpty())
        return refuse(QStringLiteral("the lyric is empty"));
    if (plain.size() > kMaxLyricBytes)
        return refuse(QStringLiteral("the lyric is larger than %1 bytes").arg(kMaxLyricBytes));
    // The base64 of the cipher bytes is what gets written. Base64 makes it about a third larger,
    // so its size is checked again below even when the plain text passed.
    const QByteArray cipher = crypt.encryptToByteArray(plain).toBase64();
    if (crypt.lastError() != SimpleCrypt::ErrorNoError || cipher.isEmpty())
        return refuse(QStringLiteral("the lyric cannot be enciphered"));
    // What the reader would refuse is not written.
    if (cipher.size() > kMaxLyricBytes)
        return refuse(QStringLiteral("its cipher text is larger than %1 bytes").arg(kMaxLyricBytes));
    // The result of mkpath is not checked: a folder that could not be made shows up as the atomic
    // save's failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!g_saveFileAtomically(path, cipher, &error))
        return refuse(g_writeErrorText(path, error));
    return true;
}

EncipheredFileContent g_readLyricFile(const QString &path, SimpleCrypt &crypt)
{
    EncipheredFileContent content = g_readEncipheredFile(path, kMaxLyricBytes, kMaxLyricBytes, crypt);
    // The deciphered size is checked again here, so a text above the bound is reported as TooLarge
    // and its bytes dropped, whatever the shared reader returned.
    if (content.state == EncipheredFileState::Ok && content.plain.size() > kMaxLyricBytes) {
        content.plain.clear();
        content.state = EncipheredFileState::TooLarge;
    }
    return content;
}
