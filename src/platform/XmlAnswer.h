#pragma once

#include <QString>
#include <QStringView>

class QDomDocument;

// The one way an XML document from outside the program (a service answer, an update offer, a
// stored file) is read. Qt's readers trust their input in ways an answer must not be trusted:
// QDomDocument builds its tree recursively and in time that grows with the square of the depth;
// the stream reader expands a document type's entities without a bound on the document's total
// (a 79 KB text becomes a gigabyte), checks repeated attribute names pair by pair (time that grows
// with the square of one element's attributes) and builds a node of the tree for every element,
// attribute, comment, processing instruction and CDATA section, however many there are. So the text is
// first screened by a plain scan of its characters, in time proportional to its size and before
// any of Qt's readers sees it: a document type or any other declaration, an element with more
// attributes than kMaxXmlAttributes, more nodes than kMaxXmlNodes, a nesting deeper than
// kMaxXmlDepth, more namespace declarations than kMaxXmlNamespaceDeclarations or a text, value,
// comment or section longer than the value bound refuse it. A streaming pass then refuses a malformed text,
// and only a text that passed both is built into a DOM. A refused text is a document that is not XML to the
// caller: it handles it as it handles any broken answer of its kind.
//
// Threads: pure, any thread.
namespace kvrxml {

// The deepest answer of the service nests four elements, the picture indexes the player keeps
// three. Sixteen times that is still far from where the DOM grows slow (thousands).
inline constexpr int kMaxXmlDepth = 64;
// A real element has a handful; the square of this is still a trifle.
inline constexpr int kMaxXmlAttributes = 64;
// Elements, attributes, comments, processing instructions and CDATA sections: each is a node of
// the tree, and the tree's time is mostly the allocation of its nodes, a microsecond or two each.
// An entity or character reference counts as one too: the readers resolve each on its own at a
// similar cost, so two megabytes of nothing but "&amp;" would hold the window's thread for a third
// of a second.
// The text between two tags is a node the screen does not count; the worst text at this bound
// (every element holding text and followed by text, or elements full of attributes) is built in
// under 20 ms, which leaves room under the tenth of a second the window's thread may stall even on
// a loaded machine. The answers read on the window's thread hold far fewer: a lyric, a song's
// details, an instant search's few results, the navigation tags, the lyric candidates; none has
// attributes.
inline constexpr int kMaxXmlNodes = 10000;
// For the answer read on the window's thread that is a long list by nature, the favourite
// singers (5,000 of them): a user who follows that many is not refused.
inline constexpr int kMaxXmlNodesLongList = 20000;
// For a streaming pass that builds no tree (the radio channel list, three elements a channel), whose
// time is the scan's and the stream reader's: a list of 10,000 channels is read in some 15 ms.
inline constexpr int kMaxXmlNodesStreamed = 50000;
// For what is read off the window's thread, by a stream reader or into a tree, where only the
// size matters: the favourite lists' answers (a list of thousands of songs, a dozen nodes each, up
// to the answer's bound). A text of the answer bound's size holds fewer.
inline constexpr int kMaxXmlNodesOffWindow = 1000000;
// For the program's own list files, read by a stream reader that builds no tree while the start
// waits: the play lists (10,000 songs, eleven nodes each) and the library (20,000 songs of six
// nodes and the download rows, twelve each). The worst text at this bound is read in some 0.2 s
// (ownfilebench); one of a million nodes took 0.4 s, and four such files would hold the start
// for well over a second.
inline constexpr int kMaxXmlNodesOwnList = 400000;
// For the picture indexes, built into a tree on the window's thread before the window shows and
// kept for the run: an entry is four to six nodes (one per song whose picture was seen, one per
// album picture, one per singer), and a listener of ten thousand songs of three thousand albums
// has some 60,000. The tree of this many is built in about a tenth of a second and holds some 45 MB.
inline constexpr int kMaxXmlNodesPictureIndex = 100000;
// No reader resolves namespaces (each takes a prefix as part of the name), and no document of ours
// or of the service declares one; a handful is let through.
inline constexpr int kMaxXmlNamespaceDeclarations = 16;
// The longest text between two tags, attribute value, comment, CDATA section or processing
// instruction, counted in characters as it stands in the text. Beyond a document's size, a long
// one costs where it ends up: a title is laid out and elided on every paint. No answer comes near
// this one (a lyric is a few kilobytes).
inline constexpr int kMaxXmlValue = 1024 * 1024;
// For the program's own files, which hold titles, names, paths, addresses and ids: a path is at
// most 4,096 bytes on Linux, and this leaves room for one escaped throughout. Their writers cut a
// longer value there, and their readers (screenOwnFileText) cut one they find, as the writers do,
// and keep the rest of the file.
inline constexpr int kMaxOwnFileValue = 16 * 1024;

// For the two answers that are long lists of songs by nature, read off the window's thread: a
// favourite list's songs (twelve nodes a song) and a singer's songs (eight). 400,000 nodes hold a
// list of 33,000 songs or a singer's 50,000. Their byte bound (16 MiB) would let a text through
// that builds a tree of a million nodes and three quarters of a gigabyte; this bound, not the
// size, is what caps the tree of the worst text they may bring (favanswerpeakbench measures it).
inline constexpr int kMaxXmlNodesSongList = 400000;

// What a screen admits at most.
struct ScreenBounds
{
    int maxNodes = kMaxXmlNodes;
    int maxValue = kMaxXmlValue;
};

// The play lists and the library, read by a stream reader that builds no tree.
inline constexpr ScreenBounds kOwnListFile{kMaxXmlNodesOwnList, kMaxOwnFileValue};

// Reads text into doc as QDomDocument::setContent(text) does (no namespace processing). False,
// with doc left empty and the reason and its line in errorMsg and errorLine (either may be null),
// for a text that screenXmlText refuses, a malformed text or one without an element.
// maxNodes replaces kMaxXmlNodes.
[[nodiscard]] bool readXmlDocument(const QString &text, QDomDocument *doc, QString *errorMsg = nullptr,
                                   int *errorLine = nullptr, int maxNodes = kMaxXmlNodes);
[[nodiscard]] bool readXmlDocument(const QString &text, const ScreenBounds &bounds, QDomDocument *doc,
                                   QString *errorMsg = nullptr, int *errorLine = nullptr);

// The screen alone, for a reader that takes the text with a QXmlStreamReader of its own and builds
// no DOM: run it first, on the very text the stream reader is then given. False, with the reason
// and its line, for a document type or other declaration, or a text past one of the bounds above.
// The stream reader still judges the syntax: a text that passes is not yet well-formed.
[[nodiscard]] bool screenXmlText(QStringView text, QString *errorMsg = nullptr, int *errorLine = nullptr,
                                 int maxNodes = kMaxXmlNodes);
// The nodes the screen counted (up to where it stopped, for a refused text) in nodes.
[[nodiscard]] bool screenXmlText(QStringView text, const ScreenBounds &bounds, QString *errorMsg = nullptr,
                                 int *errorLine = nullptr, qsizetype *nodes = nullptr);

// The screen of the program's own files, which their writers fill up to the value bound: a text
// between two tags or a value longer than bounds.maxValue is not refused but cut there, as the
// writers cut it (before a reference or a pair of surrogates the bound would split), and the rest
// of the file kept; *text is then the cut text, which is no longer than the one screened, and
// cutValues says how many were cut. The other bounds refuse the text as screenXmlText does, and so
// does an over-long comment, section or instruction, which no writer of the player makes.
[[nodiscard]] bool screenOwnFileText(QString *text, const ScreenBounds &bounds, QString *errorMsg = nullptr,
                                     int *errorLine = nullptr, qsizetype *cutValues = nullptr);
// readXmlDocument with that screen.
[[nodiscard]] bool readOwnXmlDocument(QString text, const ScreenBounds &bounds, QDomDocument *doc,
                                      QString *errorMsg = nullptr, int *errorLine = nullptr,
                                      qsizetype *cutValues = nullptr);
// The nodes the screen counts in a piece of a document (whole elements and the text between them,
// as a writer puts a document together), or -1 when the screen refuses the piece on its own. A
// document cut between two tags counts the sum of its pieces: a writer that must stay within what
// its reader admits counts with this, the screen's own rule.
[[nodiscard]] qsizetype countXmlNodes(QStringView piece, const ScreenBounds &bounds);

} // namespace kvrxml
