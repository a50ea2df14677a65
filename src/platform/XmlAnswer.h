#pragma once

#include <QString>

class QDomDocument;

// The one way an XML document from outside the program (a service answer, an update offer, a
// stored file) becomes a DOM. QDomDocument builds its tree recursively and in time that grows with
// the square of the depth: a small answer nested a few hundred thousand levels deep holds the
// window for minutes and then overflows the stack. So the text is first read by a streaming pass,
// in time proportional to its size and without recursion, which refuses a malformed document and
// one that nests deeper than any real document of the service (a few levels; kMaxXmlDepth leaves
// ample room). Only an accepted text is then built into a DOM. A refused text is a document that
// is not XML to the caller: it handles it as it handles any broken answer of its kind.
//
// Threads: pure, any thread.
namespace kvrxml {

// The deepest answer of the service nests four elements, the picture indexes the player keeps
// three. Sixteen times that is still far from where the DOM grows slow (thousands).
inline constexpr int kMaxXmlDepth = 64;

// Reads text into doc as QDomDocument::setContent(text) does (no namespace processing). False,
// with doc left empty and the reason and its line in errorMsg and errorLine (either may be null),
// for a malformed text, one without an element, or one nested deeper than kMaxXmlDepth.
[[nodiscard]] bool readXmlDocument(const QString &text, QDomDocument *doc, QString *errorMsg = nullptr,
                                   int *errorLine = nullptr);

} // namespace kvrxml
