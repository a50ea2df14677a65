#include "platform/XmlAnswer.h"

#include <QDomDocument>
#include <QXmlStreamReader>

namespace kvrxml {

namespace {

// The first fault of the text, or an empty text for a document that may be built.
QString checkText(const QString &text, int *line)
{
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > kMaxXmlDepth) {
            *line = int(reader.lineNumber());
            return QStringLiteral("elements nested deeper than %1 levels").arg(kMaxXmlDepth);
        }
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    if (reader.hasError()) {
        *line = int(reader.lineNumber());
        return reader.errorString();
    }
    return QString();
}

} // namespace

bool readXmlDocument(const QString &text, QDomDocument *doc, QString *errorMsg, int *errorLine)
{
    *doc = QDomDocument();
    int line = 0;
    QString error = checkText(text, &line);
    if (error.isEmpty()) {
        QDomDocument parsed;
        if (parsed.setContent(text, &error, &line)) {
            *doc = parsed;
            return true;
        }
    }
    if (errorMsg)
        *errorMsg = error;
    if (errorLine)
        *errorLine = line;
    return false;
}

} // namespace kvrxml
