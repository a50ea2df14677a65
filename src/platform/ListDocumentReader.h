#pragma once

#include "platform/XmlAnswer.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QXmlStreamReader>

// The start of reading one of the player's own list files (the play lists, the library): their
// UTF-8 document screened with the bounds of the player's own files, then handed to the caller's
// stream reader.
//
// Given a text, the stream reader keeps a UTF-8 copy of its own and decodes the whole of it at
// once, so that at the byte bound the bytes, the text, the copy and its decoding were held beside
// the records read (some 160 MB more for a library of 32 MiB). A document that is valid UTF-8 and
// declares no other encoding is therefore read from its bytes, which the reader decodes a piece at
// a time. Any other (a damaged file) is read from its text, decoded as UTF-8 whatever its
// declaration names, as the lists are written in UTF-8 only: read from bytes, the stream reader
// would follow the declared encoding and turn the paths into other text.
//
// Threads: pure, any thread.
namespace kvrxml {

namespace detail {

// Whether the document's declaration, if it has one, names no encoding or UTF-8.
inline bool declaresUtf8(QStringView text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text = text.sliced(1);
    if (!text.startsWith(u"<?xml"))
        return true;
    const qsizetype end = text.indexOf(u"?>");
    const QStringView declaration = text.left(end < 0 ? text.size() : end);
    const qsizetype name = declaration.indexOf(u"encoding");
    if (name < 0)
        return true;
    qsizetype at = name + 8;
    while (at < declaration.size() && (declaration[at].isSpace() || declaration[at] == u'='))
        ++at;
    if (at >= declaration.size() || (declaration[at] != u'"' && declaration[at] != u'\''))
        return false;
    const qsizetype close = declaration.indexOf(declaration[at], at + 1);
    if (close < 0)
        return false;
    const QStringView value = declaration.sliced(at + 1, close - at - 1);
    return value.compare(u"UTF-8", Qt::CaseInsensitive) == 0 ||
           value.compare(u"UTF8", Qt::CaseInsensitive) == 0;
}

} // namespace detail

// Screens utf8 and sets reader on it (through buffer, which must live as long as the reader):
// false, with the screen's reason in errorText, for a document the screen refuses.
// A value past the bound is cut, as the writers cut it (screenOwnFileText); cutValues, when given,
// says how many were, and such a document is read from its cut text.
inline bool openListDocument(const QByteArray &utf8, QBuffer &buffer, QXmlStreamReader &reader,
                             QString *errorText, qsizetype *cutValues = nullptr)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(utf8);
    qsizetype cut = 0;
    if (!screenOwnFileText(&text, kOwnListFile, errorText, nullptr, &cut))
        return false;
    if (cutValues)
        *cutValues = cut;
    if (cut > 0 || decoder.hasError() || !detail::declaresUtf8(text)) {
        reader.addData(text);
        return true;
    }
    text = QString();
    buffer.setData(utf8);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    reader.setDevice(&buffer);
    return true;
}

} // namespace kvrxml
