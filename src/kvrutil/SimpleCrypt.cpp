/*
 * Enciphers and deciphers byte strings in the layout SimpleCrypt.h describes. Encryption may
 * compress the plain text with qCompress, then puts a random lead byte and a CRC-16 or SHA-1 of
 * the payload in front of it, then runs a chained XOR over the 8 key bytes that splitKey cuts from
 * the 64-bit key. Decryption undoes the XOR, drops the lead byte and checks the integrity data. It
 * then inflates through inflateBounded, so the size bound holds while bytes are being made. The
 * string, base64 and C-buffer overloads all lead into the two byte-array methods, which record
 * their outcome in m_lastError.
 */
#include "SimpleCrypt.h"

#include "BuiltInKey.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QRandomGenerator>
#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <utility>

#include <zlib.h>

namespace {

// The first byte of every cipher text. Decryption refuses any other value with
// ErrorUnknownVersion, so changing this makes every existing file unreadable.
constexpr char kVersion = 0x03;

// Bits of the flags byte. Encryption sets the compression bit plus at most one integrity bit.
// Decryption tests the checksum bit before the hash bit, so if both were set only the checksum
// would be checked.
enum CryptFlag : char
{
    CryptFlagNone = 0,
    CryptFlagCompression = 0x01,
    CryptFlagChecksum = 0x02,
    CryptFlagHash = 0x04
};

// The lead byte only has to differ between runs; a per-thread generator keeps the class free
// of shared state, as the old seeded global generator was not.
quint8 leadByte()
{
    // Seeded once per thread from the low 16 bits of the clock XOR the generator's own address,
    // which differs between threads.
    thread_local QRandomGenerator generator(quint32(QDateTime::currentMSecsSinceEpoch() & 0xFFFF) ^
                                            quint32(quintptr(&generator)));
    return quint8(generator.generate() & 0xFF);
}

// Copies `bytes` and a zero into a caller's buffer of `capacity` bytes, or writes an empty
// string when they do not fit.
int copyToBuffer(const QByteArray &bytes, char *buffer, int capacity)
{
    if (!buffer || capacity <= 0)
        return 0;
    // The terminating zero needs a byte too. With capacity 5, four bytes fit and 4 is returned;
    // five bytes leave an empty string and return 0.
    if (bytes.size() >= capacity) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = '\0';
    return int(bytes.size());
}

enum class Inflated
{
    Ok,
    Damaged,
    TooLarge,
};

// The payload qCompress writes (the plain size in four big-endian bytes, then a zlib stream),
// inflated a piece at a time so that no more than maxSize bytes are ever made. qUncompress takes
// the claimed size for a start and doubles its buffer until the stream fits, which lets a
// 78 KB file fill the memory. The claim only sizes the first buffer, and only when the bound and
// zlib's greatest ratio (1032 to 1) allow it.
Inflated inflateBounded(const QByteArray &payload, qsizetype maxSize, QByteArray *plain)
{
    plain->clear();
    if (payload.size() < 4)
        return Inflated::Damaged;
    const quint32 claimed = (quint32(quint8(payload.at(0))) << 24) | (quint32(quint8(payload.at(1))) << 16) |
                            (quint32(quint8(payload.at(2))) << 8) | quint32(quint8(payload.at(3)));
    if (qint64(claimed) > qint64(maxSize))
        return Inflated::TooLarge;
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        return Inflated::Damaged;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(payload.constData() + 4));
    stream.avail_in = uInt(payload.size() - 4);
    constexpr qsizetype kStep = 256 * 1024;
    // A stream of n bytes cannot inflate past about 1032·n bytes, so a larger claim cannot be
    // right and the first buffer falls back to one step. With a 1000-byte payload, a claim of
    // 2,000,000 is not believable and the buffer starts at 256 KB.
    const bool believable = qint64(claimed) <= qint64(payload.size()) * 1032;
    // A believable claim of zero still gets one byte, so that inflate has room to work and report
    // the stream's end.
    plain->resize(believable ? std::max<qsizetype>(qsizetype(claimed), 1) : std::min(kStep, maxSize + 1));
    qsizetype made = 0;
    int result = Z_OK;
    Inflated outcome = Inflated::Ok;
    for (;;) {
        // Growth doubles the buffer, by at least 256 KB each time: 256 KB becomes 512 KB, then 1
        // MB, and so on up to the cap of maxSize + 1. Because of that cap, made passes the bound
        // by at most one byte before this check stops the loop.
        if (made == plain->size()) {
            if (made > maxSize) {
                outcome = Inflated::TooLarge;
                break;
            }
            // One byte past the bound tells that the text does not end there.
            plain->resize(std::min<qsizetype>(std::max(made * 2, made + kStep), maxSize + 1));
        }
        stream.next_out = reinterpret_cast<Bytef *>(plain->data() + made);
        stream.avail_out = uInt(plain->size() - made);
        result = inflate(&stream, Z_NO_FLUSH);
        // Worked out from the space inflate left, since inflate may fill only part of the window.
        made = plain->size() - qsizetype(stream.avail_out);
        if (result == Z_STREAM_END)
            break;
        // Z_BUF_ERROR with no output space left only means the buffer is full, and the loop grows
        // it. With space left, it means the input ended before the stream did; that counts as
        // damage, as does any other error.
        if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_out == 0)) {
            outcome = Inflated::Damaged;
            break;
        }
    }
    // Reached on every path after a successful inflateInit, so zlib's state is freed whatever the
    // outcome.
    inflateEnd(&stream);
    // A stream that ends after exactly maxSize + 1 bytes reaches Z_STREAM_END without passing the
    // grow check, so the bound is checked again here.
    if (outcome == Inflated::Ok && made > maxSize)
        outcome = Inflated::TooLarge;
    if (outcome != Inflated::Ok) {
        plain->clear();
        plain->squeeze();
        return outcome;
    }
    plain->resize(made);
    return Inflated::Ok;
}

} // namespace

SimpleCrypt::SimpleCrypt()
    : SimpleCrypt(kvrutil::kBuiltInKey)
{
}

SimpleCrypt::SimpleCrypt(quint64 key)
{
    setKey(key);
}

SimpleCrypt::SimpleCrypt(const SimpleCrypt &other) = default;
SimpleCrypt &SimpleCrypt::operator=(const SimpleCrypt &other) = default;
SimpleCrypt::~SimpleCrypt() = default;

void SimpleCrypt::setKey(quint64 key)
{
    m_key = key;
    splitKey();
}

// Cuts the key into its 8 bytes, least significant first: key 0x1122334455667788 gives parts 0x88,
// 0x77, and so on down to 0x11.
void SimpleCrypt::splitKey()
{
    m_keyParts.clear();
    m_keyParts.resize(8);
    for (int i = 0; i < 8; ++i)
        m_keyParts[i] = char((m_key >> (8 * i)) & 0xFF);
}

QByteArray SimpleCrypt::encryptToByteArray(QByteArray plaintext)
{
    if (m_keyParts.isEmpty()) {
        qWarning("No key set.");
        m_lastError = ErrorNoKeySet;
        return QByteArray();
    }

    // CompressionNever and any mode outside the named values leave the payload uncompressed.
    // Likewise, an unknown protection mode adds no integrity data and no integrity flag.
    char flags = CryptFlagNone;
    QByteArray payload = plaintext;
    if (m_compressionMode == CompressionAlways) {
        payload = qCompress(plaintext, 9);
        flags |= CryptFlagCompression;
    } else if (m_compressionMode == CompressionAuto) {
        QByteArray compressed = qCompress(plaintext, 9);
        // Auto keeps the compressed form only when it is strictly smaller. qCompress adds its
        // 4-byte size and zlib's framing, so a short text often stays plain.
        if (compressed.size() < plaintext.size()) {
            payload = compressed;
            flags |= CryptFlagCompression;
        }
    }

    QByteArray integrity;
    if (m_protectionMode == ProtectionChecksum) {
        flags |= CryptFlagChecksum;
        // The CRC-16 covers the payload as stored, compressed or not, and is written high byte
        // first.
        const quint16 checksum = qChecksum(payload);
        integrity.append(char(checksum >> 8));
        integrity.append(char(checksum & 0xFF));
    } else if (m_protectionMode == ProtectionHash) {
        flags |= CryptFlagHash;
        integrity = QCryptographicHash::hash(payload, QCryptographicHash::Sha1);
    }

    QByteArray body;
    body.reserve(1 + integrity.size() + payload.size());
    // The XOR chains this random byte into every later byte, so the same plain text enciphers
    // differently each time.
    body.append(char(leadByte()));
    body.append(integrity);
    body.append(payload);

    // Each output byte is plain ^ key[i % 8] ^ the previous output byte, with 0 before the first.
    // For example, plain 0x41 with key byte 0x10 gives 0x51 as the first byte.
    char last = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        body[i] = char(body.at(i) ^ m_keyParts.at(i % 8) ^ last);
        last = body.at(i);
    }

    QByteArray result;
    result.reserve(2 + body.size());
    result.append(kVersion);
    result.append(flags);
    result.append(body);
    m_lastError = ErrorNoError;
    return result;
}

QByteArray SimpleCrypt::encryptToByteArray(const QString &plaintext)
{
    return encryptToByteArray(plaintext.toUtf8());
}

QString SimpleCrypt::encryptToString(QString plaintext)
{
    return encryptToString(plaintext.toUtf8());
}

QString SimpleCrypt::encryptToString(QByteArray plaintext)
{
    return QString::fromLatin1(encryptToByteArray(plaintext).toBase64());
}

QByteArray SimpleCrypt::decryptToByteArray(QByteArray cypher)
{
    return decryptToByteArray(std::move(cypher), kMaxPlainSize);
}

QByteArray SimpleCrypt::decryptToByteArray(QByteArray cypher, qsizetype maxPlainSize)
{
    if (m_keyParts.isEmpty()) {
        qWarning("No key set.");
        m_lastError = ErrorNoKeySet;
        return QByteArray();
    }
    if (cypher.size() < 3)
        return QByteArray();
    if (cypher.at(0) != kVersion) {
        m_lastError = ErrorUnknownVersion;
        qWarning("Invalid version or not a cyphertext.");
        return QByteArray();
    }

    const char flags = cypher.at(1);
    QByteArray body = cypher.mid(2);
    char last = 0;
    // Undoes the chain with the previous cipher byte, which is saved in last before this position
    // is overwritten: 0x51 ^ 0 ^ 0x10 gives back 0x41.
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char current = body.at(i);
        body[i] = char(current ^ last ^ m_keyParts.at(i % 8));
        last = current;
    }
    body.remove(0, 1); // lead byte

    bool integrityOk = true;
    // The stored integrity data is compared with the payload that follows it, before any
    // inflating, which is the same form encryption summed.
    if (flags & CryptFlagChecksum) {
        if (body.size() < 2) {
            integrityOk = false;
        } else {
            const quint16 stored = quint16((quint8(body.at(0)) << 8) | quint8(body.at(1)));
            body.remove(0, 2);
            integrityOk = stored == qChecksum(body);
        }
    } else if (flags & CryptFlagHash) {
        if (body.size() < 20) {
            integrityOk = false;
        } else {
            const QByteArray stored = body.left(20);
            body.remove(0, 20);
            integrityOk = stored == QCryptographicHash::hash(body, QCryptographicHash::Sha1);
        }
    }
    if (!integrityOk) {
        m_lastError = ErrorIntegrityFailed;
        return QByteArray();
    }

    // A damaged stream reports ErrorIntegrityFailed, the same error a bad checksum gives.
    if (flags & CryptFlagCompression) {
        QByteArray plain;
        switch (inflateBounded(body, maxPlainSize, &plain)) {
        case Inflated::Ok:
            break;
        case Inflated::Damaged:
            m_lastError = ErrorIntegrityFailed;
            return QByteArray();
        case Inflated::TooLarge:
            m_lastError = ErrorTooLarge;
            return QByteArray();
        }
        body = std::move(plain);
    } else if (body.size() > maxPlainSize) {
        m_lastError = ErrorTooLarge;
        return QByteArray();
    }

    m_lastError = ErrorNoError;
    return body;
}

QByteArray SimpleCrypt::decryptToByteArray(const QString &cyphertext)
{
    return decryptToByteArray(QByteArray::fromBase64(cyphertext.toLatin1()));
}

QString SimpleCrypt::decryptToString(QString cyphertext)
{
    return QString::fromUtf8(decryptToByteArray(QByteArray::fromBase64(cyphertext.toLatin1())));
}

QString SimpleCrypt::decryptToString(QByteArray cypher)
{
    return QString::fromUtf8(decryptToByteArray(cypher));
}

int SimpleCrypt::encryptToString(const QString &plaintext, char *buffer, int capacity)
{
    const QString base64 = encryptToString(plaintext.toUtf8());
    return copyToBuffer(base64.toLocal8Bit(), buffer, capacity);
}

int SimpleCrypt::decryptToString(const QString &cyphertext, char *buffer, int capacity)
{
    // Cleared first, so that a failure that returns before copyToBuffer still leaves an empty
    // string.
    if (buffer && capacity > 0)
        buffer[0] = '\0';
    const QString plain = decryptToString(cyphertext);
    // An empty plain text and a failure both return 0 with an empty buffer.
    if (plain.isEmpty())
        return 0;
    return copyToBuffer(plain.toLocal8Bit(), buffer, capacity);
}
