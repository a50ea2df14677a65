#pragma once

#include "services/core/Globals.h" // g_userIniPath

#include <QDate>
#include <QLatin1StringView>
#include <QString>
#include <QUrl>

#include <functional>

// What the login, the automatic login and the login dialogs share: the saved-account keys of
// "configu.ini", the login request, the password's cipher and the mask that keeps the password out
// of log lines.
//
// GUI thread only (the cipher object is not thread-safe).

namespace AccountKeys {
// "configu.ini" in the data folder. Names and ids are Base64 of their 8-bit text.
inline constexpr QLatin1StringView kAutoLogin{"al"};     // "1": log in at start
inline constexpr QLatin1StringView kQQ{"qq"};            // "1": the saved account is a QQ login
inline constexpr QLatin1StringView kName{"aln"};         // account (own) or member name (QQ)
inline constexpr QLatin1StringView kPassword{"ald"};     // enciphered password
inline constexpr QLatin1StringView kQQMemberId{"ali"};   // QQ member id
inline constexpr QLatin1StringView kQQPicture{"alu"};    // QQ picture address
inline constexpr QLatin1StringView kExtra{"date"};       // the login answer's fifth field
inline constexpr QLatin1StringView kRemember{"rp"};      // "1": keep account and password after a login
inline constexpr QLatin1StringView kKeepRegistry{"kvr"}; // "1": leave the registry's "Default" alone
} // namespace AccountKeys

// Today's date for the login's check value. Tests replace it to fix the day; the default is the
// local calendar date, taken at every call.
std::function<QDate()> &g_accountToday();

// The login request: the service's login stem with the account as "n", the password as "d" and the
// check value as "c", every value percent-encoded (a "&" or "#" in a password must not change the
// query's shape).
QUrl g_loginRequestUrl(const QString &account, const QString &password);

// Enciphers a password for "ald". Every non-empty password is enciphered, blanks included:
// g_encryptString hands blank texts back as they are, which would store such a password in plain
// text.
QString g_encipherPassword(const QString &password);
// An empty text (no password saved) deciphers to an empty password.
QString g_decipherPassword(const QString &cipherText);

// A text for a log line with the value of every "d=" query key (the password) replaced by "***".
QString g_maskLoginSecrets(const QString &text);

// Base64 of the 8-bit text, and back (the saved names and ids).
QString g_toBase64Text(const QString &text);
QString g_fromBase64Text(const QString &base64);
