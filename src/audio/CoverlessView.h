#pragma once

#include "ByteSource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kvraudio {

// A read-only view of a song's bytes in which the pictures its container holds read as something
// FFmpeg skips without reading: a FLAC PICTURE block as PADDING, the data of an MP4 cover item
// under another name, an Ogg Vorbis or Opus comment packet without its picture entries (its pages
// laid anew, with their checksums). FFmpeg would otherwise read every cover into memory, make it a
// stream of its own and parse it, on the thread that opens the song and again for its length: a
// second or more for an Ogg file with a 12 MB picture. The audio, its timestamps and everything
// the decoder uses read as they are; the tag reader reads the song itself, not this view.
//
// Built by over() on the opening thread, read-only afterwards; readers are serialised as for any
// ByteSource, and the source stays owned by the caller and must outlive the view.
class CoverlessView : public ByteSource
{
public:
    // The view of `source` whose container starts at `start` (past leading ID3v2 tags), or null
    // when the container holds no picture FFmpeg would read, or is not understood well enough to
    // change anything. Reads only headers: a few hundred bytes for a FLAC or MP4 file, the page
    // headers and comment lengths of an Ogg file's header packets.
    static std::unique_ptr<CoverlessView> over(ByteSource &source, int64_t start);

    int readAt(int64_t pos, uint8_t *buffer, int size) override;
    int64_t size() const override;

    // Replaces bytes [from, to) of the source with `bytes`, which may be of another length. Edits
    // come in ascending order and do not overlap.
    struct Edit
    {
        int64_t from;
        int64_t to;
        std::vector<uint8_t> bytes;
    };

private:
    CoverlessView(ByteSource &source, std::vector<Edit> edits);

    // The view is the source from 0 with each edit's bytes in place of its range; a view position
    // at or past an edit's end is the source position less `shift` (the sum of the length changes
    // before it).
    struct Placed
    {
        int64_t viewFrom; // where the edit's bytes start in the view
        int64_t shift;    // view position minus source position after this edit
        Edit edit;
    };

    ByteSource &m_source;
    std::vector<Placed> m_edits;
};

} // namespace kvraudio
