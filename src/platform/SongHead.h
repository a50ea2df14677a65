#pragma once

#include "audio/SongStart.h"

#include <QByteArrayView>
#include <QtGlobal>

class QIODevice;

// What the first bytes of an answer that should be a song say: a page (HTML, XML, an error text
// in markup) that a host sent in its place, a song, or not enough yet. The one check of what a
// song file is: the download judges the first piece of a song, every resumed piece and, before it
// calls a file finished, the whole file by it. It is the walk the decoder opens a song by
// (kvraudio::SongStart, where the rules are written), over the formats the player plays: a body
// is a song when, and only when, the player can play it.
namespace songhead {

using Verdict = kvraudio::SongStart::Verdict;
using From = kvraudio::SongStart::From;

constexpr qsizetype kAudioReach = kvraudio::SongStart::kAudioReach;
constexpr qsizetype kMaxLeadingSpace = kvraudio::SongStart::kMaxLeadingSpace;
constexpr qsizetype kBytesNeeded = kvraudio::SongStart::kBytesNeeded;

// The check over a body's bytes as they come, in order and in any pieces; each piece is walked
// once, and what the bytes so far decide is kept. The bytes inside a tag are counted and passed
// by, so its cost does not grow with the tag.
class Head
{
public:
    explicit Head(From from = From::BodyStart)
        : m_walk(from)
    {
    }
    void setBodySize(qint64 bytes) { m_walk.setBodySize(bytes); }
    void feed(QByteArrayView bytes) { m_walk.feed(std::string_view(bytes.data(), size_t(bytes.size()))); }
    qint64 skippable() const { return m_walk.skippable(); }
    void skip(qint64 count) { m_walk.skip(count); }
    // How many more bytes, past the skippable ones, the verdict may still look at; 0 once the
    // verdict needs no more.
    qsizetype wanted() const { return qsizetype(m_walk.wanted()); }
    Verdict verdict(bool whole) const { return m_walk.verdict(whole); }

private:
    kvraudio::SongStart m_walk;
};

// `start`: the body from its first byte, as far as it has arrived; `whole`: nothing more follows.
Verdict judge(QByteArrayView start, bool whole);

// Walks `head` over the first `end` bytes of `file` as the check of a whole file does: the tags'
// headers and what follows them are read, the tags themselves stepped over by seeking, until the
// verdict needs no more. false when the bytes cannot be read.
bool feedFile(Head &head, QIODevice &file, qint64 end);

// The verdict on a whole file from its first byte (the device open for reading, at any
// position); it reads the tags' headers and the bytes after them, never the tags themselves.
Verdict judgeFile(QIODevice &file);

} // namespace songhead
