#include "CoverlessView.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <limits>
#include <string>

namespace kvraudio {

// Named, so that the unity build does not meet the decoder's helpers of the same names.
namespace coverless {
namespace {

using Edits = std::vector<CoverlessView::Edit>;

bool readExactly(ByteSource &source, int64_t pos, uint8_t *buffer, int size)
{
    int done = 0;
    while (done < size) {
        const int n = source.readAt(pos + done, buffer + done, size - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

uint32_t be32(const uint8_t *b)
{
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

uint32_t le32(const uint8_t *b)
{
    return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

void putLe32(std::vector<uint8_t> &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// ---- FLAC ----------------------------------------------------------------------------------------

constexpr int kFlacPicture = 6;
constexpr int kFlacPadding = 1;
constexpr int64_t kFlacMaxBlock = 0xffffff;

// Where the PICTURE block whose body starts at `body` really ends. A block's length has 24 bits, so
// some writers store a larger picture with its length cut to them; FFmpeg then takes the picture's
// own data length and reads on past the block (flac_picture.c), and so must the view. Everything
// else ends where the block says.
int64_t flacPictureEnd(ByteSource &source, int64_t body, int64_t length)
{
    const int64_t declaredEnd = body + length;
    uint8_t b[8];
    if (!readExactly(source, body, b, 8))
        return declaredEnd;
    const uint32_t mimeLength = be32(b + 4);
    if (mimeLength == 0 || mimeLength >= 64)
        return declaredEnd;
    const int64_t descAt = body + 8 + mimeLength;
    if (!readExactly(source, descAt, b, 4))
        return declaredEnd;
    const int64_t dataLengthAt = descAt + 4 + int64_t(be32(b)) + 16;
    if (dataLengthAt + 4 > declaredEnd || !readExactly(source, dataLengthAt, b, 4))
        return declaredEnd;
    const int64_t dataLength = be32(b);
    const int64_t left = declaredEnd - (dataLengthAt + 4);
    constexpr int64_t kLargestCutPicture = 500 * 1024 * 1024;
    if (dataLength > left && dataLength <= kLargestCutPicture && (dataLength & kFlacMaxBlock) == left)
        return dataLengthAt + 4 + dataLength;
    return declaredEnd;
}

// The block at `header` shown as PADDING up to `end`: one block, or a chain of them when the
// picture is longer than a block can say (each further header stands in for 4 bytes of the picture).
void flacPaddingUntil(int64_t header, int64_t end, bool last, Edits &edits)
{
    for (;;) {
        const int64_t body = end - header - 4;
        const int64_t length = body <= kFlacMaxBlock ? body : std::min(kFlacMaxBlock, body - 4);
        const bool final = header + 4 + length == end;
        edits.push_back({header,
                         header + 4,
                         {uint8_t((final && last ? 0x80 : 0) | kFlacPadding), uint8_t(length >> 16),
                          uint8_t(length >> 8), uint8_t(length)}});
        if (final)
            return;
        header += 4 + length;
    }
}

void flacEdits(ByteSource &source, int64_t start, Edits &edits)
{
    const int64_t size = source.size();
    int64_t pos = start + 4; // past "fLaC"
    // A song's metadata has a handful of blocks; the bound only stops a walk through garbage.
    for (int blocks = 0; blocks < 1024; ++blocks) {
        uint8_t h[4];
        if (!readExactly(source, pos, h, 4))
            return;
        const bool last = h[0] & 0x80;
        const int type = h[0] & 0x7f;
        int64_t end = pos + 4 + (int64_t(h[1]) << 16 | int64_t(h[2]) << 8 | h[3]);
        if (type == kFlacPicture) {
            end = flacPictureEnd(source, pos + 4, end - pos - 4);
            flacPaddingUntil(pos, end, last, edits);
        }
        if (last || (size >= 0 && end >= size))
            return;
        pos = end;
    }
}

// ---- MP4 ---------------------------------------------------------------------------------------

constexpr uint32_t fourcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint8_t(s[3]);
}

struct Atom
{
    uint32_t type = 0;
    int64_t body = 0; // where its content starts
    int64_t end = 0;  // -1: to the end of the file, whose length is not known yet
};

// The atom at `pos` inside a parent ending at `limit` (-1: not known); false at the end or on
// garbage.
bool readAtom(ByteSource &source, int64_t pos, int64_t limit, Atom *atom)
{
    uint8_t h[16];
    if ((limit >= 0 && pos + 8 > limit) || !readExactly(source, pos, h, 8))
        return false;
    const uint64_t size32 = be32(h);
    atom->type = be32(h + 4);
    atom->body = pos + 8;
    int64_t size = int64_t(size32);
    if (size32 == 1) {
        if (!readExactly(source, pos + 8, h + 8, 8))
            return false;
        const uint64_t size64 = uint64_t(be32(h + 8)) << 32 | be32(h + 12);
        if (size64 > uint64_t(std::numeric_limits<int64_t>::max() / 2))
            return false;
        size = int64_t(size64);
        atom->body = pos + 16;
    } else if (size32 == 0) {
        atom->end = limit;
        return true;
    }
    if (size < atom->body - pos)
        return false;
    atom->end = pos + size;
    return limit < 0 || atom->end <= limit;
}

// The items of an iTunes metadata list: FFmpeg reads a cover item's first "data" atom as a picture
// (mov_read_covr) and skips the whole item when the first atom is anything else, so that atom is
// shown as "free". Items holding an image by their data type (the QuickTime artwork key) go too.
void mp4ListEdits(ByteSource &source, const Atom &list, Edits &edits)
{
    int64_t pos = list.body;
    Atom item;
    for (int items = 0; items < 4096 && readAtom(source, pos, list.end, &item) && item.end >= 0; ++items) {
        uint8_t h[12];
        if (item.end - item.body >= 12 && readExactly(source, item.body, h, 12) &&
            be32(h + 4) == fourcc("data")) {
            const uint32_t dataType = be32(h + 8) & 0xffffff;
            constexpr uint32_t kJpeg = 13, kPng = 14, kBmp = 27;
            if (item.type == fourcc("covr") || dataType == kJpeg || dataType == kPng || dataType == kBmp)
                edits.push_back({item.body + 4, item.body + 8, {'f', 'r', 'e', 'e'}});
        }
        pos = item.end;
    }
}

// The containers that lead from the file to its metadata lists: moov, its tracks, user data and
// meta atoms (a meta atom has a version and flags before its children, except in QuickTime files,
// where its first child follows at once: FFmpeg looks for the handler, and so does this).
void mp4Walk(ByteSource &source, const Atom &parent, int depth, Edits &edits)
{
    int64_t pos = parent.body;
    if (parent.type == fourcc("meta")) {
        uint8_t h[4];
        if (readExactly(source, pos + 4, h, 4) && be32(h) != fourcc("hdlr"))
            pos += 4;
    }
    Atom atom;
    for (int atoms = 0; atoms < 4096 && readAtom(source, pos, parent.end, &atom) && atom.end >= 0; ++atoms) {
        if (atom.type == fourcc("ilst"))
            mp4ListEdits(source, atom, edits);
        else if (depth < 6 &&
                 (atom.type == fourcc("trak") || atom.type == fourcc("udta") || atom.type == fourcc("meta")))
            mp4Walk(source, atom, depth + 1, edits);
        pos = atom.end;
    }
}

// The first atom of an MP4 or QuickTime file: its file type, or in older files the movie, its media
// data or free space.
bool isMp4Start(const uint8_t *head)
{
    const uint32_t type = be32(head + 4);
    for (uint32_t first :
         {fourcc("ftyp"), fourcc("moov"), fourcc("mdat"), fourcc("free"), fourcc("skip"), fourcc("wide")}) {
        if (type == first)
            return true;
    }
    return false;
}

void mp4Edits(ByteSource &source, int64_t start, Edits &edits)
{
    // The top level: the file type, media data, free space and the movie, in either order. Only the
    // first movie matters (FFmpeg reads one), and no atom before it is read past its header.
    int64_t pos = start;
    Atom atom;
    for (int atoms = 0; atoms < 4096 && readAtom(source, pos, source.size(), &atom) && atom.end >= 0;
         ++atoms) {
        if (atom.type == fourcc("moov")) {
            mp4Walk(source, atom, 0, edits);
            return;
        }
        pos = atom.end;
    }
}

// ---- Ogg ---------------------------------------------------------------------------------------

uint32_t oggCrc(const uint8_t *data, size_t size)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = (crc << 8) ^ table[(crc >> 24) ^ data[i]];
    return crc;
}

struct OggPage
{
    int64_t pos = 0;
    int64_t end = 0;
    uint8_t flags = 0;
    uint64_t granule = 0;
    uint32_t serial = 0;
    uint32_t sequence = 0;
    std::vector<uint8_t> lacing;
};

bool readOggPage(ByteSource &source, int64_t pos, OggPage *page)
{
    // The header and its lacing values in one read where the source gives them: a cover is read
    // past page by page, thousands of pages for one of tens of megabytes.
    uint8_t h[27 + 255];
    int got = 0;
    while (got < 27) {
        const int n = source.readAt(pos + got, h + got, int(sizeof h) - got);
        if (n <= 0)
            return false;
        got += n;
    }
    if (std::memcmp(h, "OggS", 4) != 0 || h[4] != 0)
        return false;
    const int segments = h[26];
    if (got < 27 + segments && !readExactly(source, pos + got, h + got, 27 + segments - got))
        return false;
    page->pos = pos;
    page->flags = h[5];
    page->granule = uint64_t(le32(h + 10)) << 32 | le32(h + 6);
    page->serial = le32(h + 14);
    page->sequence = le32(h + 18);
    page->lacing.assign(h + 27, h + 27 + segments);
    int64_t body = 0;
    for (uint8_t l : page->lacing)
        body += l;
    page->end = pos + 27 + segments + body;
    return true;
}

// A packet spread over pages: where each of its pieces lies in the source.
struct OggPacket
{
    struct Piece
    {
        int64_t offset; // in the packet
        int64_t at;     // in the source
        int64_t length;
    };
    std::vector<Piece> pieces;
    int64_t length = 0;

    void append(int64_t at, int64_t n)
    {
        if (!pieces.empty() && pieces.back().at + pieces.back().length == at)
            pieces.back().length += n;
        else
            pieces.push_back({length, at, n});
        length += n;
    }

    // `size` bytes from `offset` of the packet; false past its end or when the source fails.
    bool read(ByteSource &source, int64_t offset, uint8_t *out, int64_t size) const
    {
        auto piece = std::upper_bound(pieces.begin(), pieces.end(), offset,
                                      [](int64_t o, const Piece &p) { return o < p.offset; });
        if (piece == pieces.begin())
            return size == 0;
        for (--piece; size > 0 && piece != pieces.end(); ++piece) {
            const int64_t inPiece = offset - piece->offset;
            const int64_t n = std::min(size, piece->length - inPiece);
            if (n <= 0 || !readExactly(source, piece->at + inPiece, out, int(n)))
                return false;
            out += n;
            size -= n;
            offset += n;
        }
        return size == 0;
    }
};

// What the view keeps of a comment packet (its vendor and other entries) and of the packets after
// it, at the most: a packet that would keep more is left as it stands.
constexpr int64_t kKeptCommentBytes = 1 << 20;

bool isPictureEntry(const uint8_t *name, size_t size)
{
    // Vorbis comment field names are ASCII and case-insensitive.
    for (const char *picture : {"METADATA_BLOCK_PICTURE=", "COVERART="}) {
        const size_t length = std::strlen(picture);
        if (size < length)
            continue;
        bool same = true;
        for (size_t i = 0; i < length && same; ++i)
            same = std::toupper(name[i]) == uint8_t(picture[i]);
        if (same)
            return true;
    }
    return false;
}

// The comment packet without its picture entries: the same magic, vendor and other entries, and
// Vorbis's closing framing bit. False when it holds no picture or is not what it says it is.
bool commentWithoutPictures(ByteSource &source, const OggPacket &packet, const std::string &magic,
                            bool framing, std::vector<uint8_t> *out)
{
    const size_t magicLength = magic.size();
    out->resize(magicLength + 4);
    if (!packet.read(source, 0, out->data(), int64_t(out->size())) ||
        std::memcmp(out->data(), magic.data(), magicLength) != 0)
        return false;
    const int64_t vendorLength = le32(out->data() + magicLength);
    int64_t at = int64_t(magicLength) + 4;
    if (vendorLength > kKeptCommentBytes || at + vendorLength + 4 > packet.length)
        return false;
    out->resize(size_t(at + vendorLength));
    if (!packet.read(source, at, out->data() + at, vendorLength))
        return false;
    at += vendorLength;
    uint8_t b[4];
    if (!packet.read(source, at, b, 4))
        return false;
    at += 4;
    const uint32_t count = le32(b);
    const size_t countAt = out->size();
    putLe32(*out, 0);
    uint32_t kept = 0;
    bool pictures = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!packet.read(source, at, b, 4))
            return false;
        const int64_t length = le32(b);
        if (at + 4 + length > packet.length)
            return false;
        uint8_t name[24] = {};
        const int64_t head = std::min<int64_t>(length, sizeof name);
        if (!packet.read(source, at + 4, name, head))
            return false;
        if (isPictureEntry(name, size_t(head))) {
            pictures = true;
        } else {
            if (int64_t(out->size()) + 4 + length > kKeptCommentBytes)
                return false;
            putLe32(*out, uint32_t(length));
            const size_t entryAt = out->size();
            out->resize(entryAt + size_t(length));
            if (!packet.read(source, at + 4, out->data() + entryAt, length))
                return false;
            ++kept;
        }
        at += 4 + length;
    }
    if (!pictures)
        return false;
    for (int i = 0; i < 4; ++i)
        (*out)[countAt + size_t(i)] = uint8_t(kept >> (8 * i));
    if (framing)
        out->push_back(1);
    return true;
}

// Pages holding `packets` one after the other, as an Ogg writer lays them: at most 255 lacing values
// a page, granule -1 on a page where no packet ends and `granule` where one does.
std::vector<uint8_t> oggPages(const std::vector<std::vector<uint8_t>> &packets, uint32_t serial,
                              uint32_t sequence, uint64_t granule)
{
    std::vector<uint8_t> lacing;
    std::vector<uint8_t> body;
    std::vector<uint8_t> pages;
    bool continued = false;
    bool packetEnded = false;
    auto flush = [&](bool nextContinues) {
        const size_t at = pages.size();
        pages.insert(pages.end(), {'O', 'g', 'g', 'S', 0, uint8_t(continued ? 1 : 0)});
        const uint64_t g = packetEnded ? granule : ~uint64_t(0);
        putLe32(pages, uint32_t(g));
        putLe32(pages, uint32_t(g >> 32));
        putLe32(pages, serial);
        putLe32(pages, sequence++);
        putLe32(pages, 0);
        pages.push_back(uint8_t(lacing.size()));
        pages.insert(pages.end(), lacing.begin(), lacing.end());
        pages.insert(pages.end(), body.begin(), body.end());
        // Over the page with its checksum field zero, stored least significant byte first.
        const uint32_t crc = oggCrc(pages.data() + at, pages.size() - at);
        for (int i = 0; i < 4; ++i)
            pages[at + 22 + size_t(i)] = uint8_t(crc >> (8 * i));
        lacing.clear();
        body.clear();
        continued = nextContinues;
        packetEnded = false;
    };
    for (const std::vector<uint8_t> &packet : packets) {
        size_t left = packet.size();
        const uint8_t *data = packet.data();
        for (;;) {
            if (lacing.size() == 255)
                flush(true);
            const size_t n = std::min<size_t>(left, 255);
            lacing.push_back(uint8_t(n));
            body.insert(body.end(), data, data + n);
            data += n;
            left -= n;
            if (n < 255)
                break;
        }
        packetEnded = true;
    }
    if (!lacing.empty())
        flush(false);
    return pages;
}

// The header packets of an Ogg Vorbis or Opus stream that starts at `start` are laid on pages anew,
// the comment packet without its pictures, when it holds any: the view's pages from the first
// after the identification header to the last header page are these, and the audio pages follow,
// each at its own position less what the pictures took. Streams interleaved with others, or whose
// headers share a page with audio, are left as they are.
void oggEdits(ByteSource &source, int64_t start, Edits &edits)
{
    OggPage first;
    if (!readOggPage(source, start, &first) || !(first.flags & 0x02) || first.lacing.empty() ||
        first.lacing.back() == 255)
        return;
    // The identification packet alone on the first page.
    for (size_t i = 0; i + 1 < first.lacing.size(); ++i) {
        if (first.lacing[i] < 255)
            return;
    }
    uint8_t id[8];
    if (!readExactly(source, first.pos + 27 + int64_t(first.lacing.size()), id, 8))
        return;
    std::string magic; // of the comment packet
    int headers;       // packets after the identification packet
    bool framing;
    if (std::memcmp(id, "\x01vorbis", 7) == 0) {
        magic = std::string("\x03vorbis", 7);
        headers = 2;
        framing = true;
    } else if (std::memcmp(id, "OpusHead", 8) == 0) {
        magic = "OpusTags";
        headers = 1;
        framing = false;
    } else {
        return;
    }

    std::vector<OggPacket> packets(static_cast<size_t>(headers));
    size_t current = 0;
    int64_t pos = first.end;
    OggPage page;
    uint32_t firstSequence = 0;
    uint64_t lastGranule = 0;
    bool inPacket = false; // the page before ended inside a packet
    // Header packets fit in a few pages unless they hold pictures; the bound allows pictures of a
    // hundred megabytes and more.
    for (int pages = 0; current < packets.size(); ++pages) {
        if (pages > 16384 || !readOggPage(source, pos, &page) || page.serial != first.serial)
            return;
        // A page that says it continues a packet where none was begun, or the other way round, is
        // left to FFmpeg's own judgement.
        if (bool(page.flags & 0x01) != inPacket)
            return;
        if (pages == 0)
            firstSequence = page.sequence;
        if (!page.lacing.empty())
            inPacket = page.lacing.back() == 255;
        int64_t at = page.pos + 27 + int64_t(page.lacing.size());
        for (size_t i = 0; i < page.lacing.size(); ++i) {
            if (current == packets.size())
                return; // audio on the last header page
            const int64_t n = page.lacing[i];
            if (n > 0)
                packets[current].append(at, n);
            at += n;
            if (n < 255)
                ++current;
        }
        lastGranule = page.granule;
        pos = page.end;
    }

    std::vector<std::vector<uint8_t>> laid(packets.size());
    if (!commentWithoutPictures(source, packets[0], magic, framing, &laid[0]))
        return;
    for (size_t i = 1; i < packets.size(); ++i) {
        if (packets[i].length > kKeptCommentBytes)
            return;
        laid[i].resize(size_t(packets[i].length));
        if (!packets[i].read(source, 0, laid[i].data(), packets[i].length))
            return;
    }
    edits.push_back({first.end, pos, oggPages(laid, first.serial, firstSequence, lastGranule)});
}

} // namespace
} // namespace coverless

std::unique_ptr<CoverlessView> CoverlessView::over(ByteSource &source, int64_t start)
{
    uint8_t head[12];
    if (!coverless::readExactly(source, start, head, sizeof head))
        return nullptr;
    std::vector<Edit> edits;
    if (std::memcmp(head, "fLaC", 4) == 0)
        coverless::flacEdits(source, start, edits);
    else if (std::memcmp(head, "OggS", 4) == 0)
        coverless::oggEdits(source, start, edits);
    else if (coverless::isMp4Start(head))
        coverless::mp4Edits(source, start, edits);
    if (edits.empty())
        return nullptr;
    return std::unique_ptr<CoverlessView>(new CoverlessView(source, std::move(edits)));
}

CoverlessView::CoverlessView(ByteSource &source, std::vector<Edit> edits)
    : m_source(source)
{
    int64_t shift = 0;
    for (Edit &edit : edits) {
        const int64_t viewFrom = edit.from + shift;
        shift += int64_t(edit.bytes.size()) - (edit.to - edit.from);
        m_edits.push_back({viewFrom, shift, std::move(edit)});
    }
}

int64_t CoverlessView::size() const
{
    const int64_t whole = m_source.size();
    return whole < 0 ? -1 : whole + m_edits.back().shift;
}

int CoverlessView::readAt(int64_t pos, uint8_t *buffer, int size)
{
    int done = 0;
    while (done < size) {
        const int64_t at = pos + done;
        // The last edit starting at or before `at`.
        auto next = std::upper_bound(m_edits.begin(), m_edits.end(), at,
                                     [](int64_t p, const Placed &e) { return p < e.viewFrom; });
        int64_t sourceAt = at;
        if (next != m_edits.begin()) {
            const Placed &edit = *std::prev(next);
            const int64_t inEdit = at - edit.viewFrom;
            if (inEdit < int64_t(edit.edit.bytes.size())) {
                const int n = int(std::min<int64_t>(size - done, int64_t(edit.edit.bytes.size()) - inEdit));
                std::memcpy(buffer + done, edit.edit.bytes.data() + inEdit, size_t(n));
                done += n;
                continue;
            }
            sourceAt = at - edit.shift;
        }
        int want = size - done;
        if (next != m_edits.end())
            want = int(std::min<int64_t>(want, next->viewFrom - at));
        const int n = m_source.readAt(sourceAt, buffer + done, want);
        if (n <= 0)
            return done > 0 ? done : n;
        done += n;
    }
    return done;
}

} // namespace kvraudio
