/*
 * Builds the login request, ciphers and deciphers the saved password, masks the password in log
 * text and turns saved names to and from Base64. The check value's date comes from a replaceable
 * function that is read again for each request.
 */
#include "online/AccountSettings.h"

#include "services/core/Globals.h"
#include "services/core/ProgramHelpers.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceUrl.h"

#include <QRegularExpression>

namespace {
// The buffers the saved password passes through (the cipher helpers' sizes).
constexpr int kEncipherBuffer = 1000000;
constexpr int kDecipherBuffer = 2000000;
} // namespace

std::function<QDate()> &g_accountToday()
{
    // A function-local static, so a test's replacement stays in place for every later call until
    // it is set back.
    static std::function<QDate()> today = []() { return QDate::currentDate(); };
    return today;
}

QUrl g_loginRequestUrl(const QString &account, const QString &password)
{
    return ServiceUrl(g_endpoints().login)
        .value(account)
        .add(QStringLiteral("&d="), password)
        .add(QStringLiteral("&c="), g_loginCheckValue(g_accountToday()()))
        .toUrl();
}

QString g_encipherPassword(const QString &password)
{
    if (password.isEmpty())
        return QString();
    // A password of only whitespace, such as three spaces, goes through g_crypt instead, so it is
    // never stored as typed.
    if (password.trimmed().isEmpty())
        return g_crypt.encryptToString(password);
    return g_encryptString(password, kEncipherBuffer);
}

QString g_decipherPassword(const QString &cipherText)
{
    // No saved password is no password; the cipher would call an empty text a broken one.
    if (cipherText.isEmpty())
        return QString();
    return g_decryptString(cipherText, kDecipherBuffer);
}

QString g_maskLoginSecrets(const QString &text)
{
    // Group 1 keeps the "?d=" or "&d=" key and the value runs to the next "&" or "#":
    // "?n=a&d=x1&c=9" becomes "?n=a&d=***&c=9".
    static const QRegularExpression password(QStringLiteral("([?&]d=)[^&#]*"));
    QString masked = text;
    return masked.replace(password, QStringLiteral("\\1***"));
}

QString g_toBase64Text(const QString &text)
{
    return QString::fromLatin1(text.toLocal8Bit().toBase64());
}

QString g_fromBase64Text(const QString &base64)
{
    return QString::fromLocal8Bit(QByteArray::fromBase64(base64.toLatin1()));
}
