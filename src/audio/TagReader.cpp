/*
 * Reads a song file's title, artist and album with TagLib, choosing TagLib's file type from the
 * tag layout of the format-table entry named by the caller. Both read() overloads lead into
 * readTags, which first installs text handlers so that tag text without an encoding mark goes
 * through legacyTextToUtf8 rather than TagLib's own reading. One overload lets TagLib open the
 * path itself. The other wraps a ByteSource the caller opened in SourceStream, a read-only
 * IOStream. Raw frame streams get TaggedFramesFile, which looks for ID3v2 at the start and for
 * ID3v1 and APE tags at the end; any exception from TagLib yields empty tags.
 */
#include "TagReader.h"

#include "ByteSource.h"
#include "LegacyText.h"
#include "SongFormats.h"

#include <taglib/aifffile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tag.h>
#include <taglib/tfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tiostream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <vector>

namespace kvraudio {

namespace {

// Tag bytes up to the first NUL, without the blanks that pad fixed-size fields.
TagLib::String legacyString(const TagLib::ByteVector &data)
{
    const char *begin = data.data();
    // The field ends at its first NUL, or at the vector's end when there is none; the loop below
    // then strips trailing blanks and tabs, so "Abc \t\0xy" yields "Abc".
    const char *end = std::find(begin, begin + data.size(), '\0');
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    return TagLib::String(legacyTextToUtf8(begin, size_t(end - begin)), TagLib::String::UTF8);
}

// Takes over TagLib's reading of ID3v1 text fields, which carry no encoding mark of their own.
class Id3v1Text : public TagLib::ID3v1::StringHandler
{
public:
    TagLib::String parse(const TagLib::ByteVector &data) const override { return legacyString(data); }
};

class Id3v2Latin1Text : public TagLib::ID3v2::Latin1StringHandler
{
public:
    TagLib::String parse(const TagLib::ByteVector &data) const override { return legacyString(data); }
};

class RiffInfoText : public TagLib::RIFF::Info::StringHandler
{
public:
    TagLib::String parse(const TagLib::ByteVector &data) const override { return legacyString(data); }
};

// TagLib keeps these handlers in process-wide pointers; they are installed once, before any read.
void installTextHandlers()
{
    // call_once keeps concurrent first readers from installing twice. The handlers are
    // function-local statics, so the pointers handed to TagLib stay valid for the rest of the
    // process.
    static std::once_flag once;
    std::call_once(once, [] {
        static const Id3v1Text id3v1;
        static const Id3v2Latin1Text id3v2;
        static const RiffInfoText riffInfo;
        TagLib::ID3v1::Tag::setStringHandler(&id3v1);
        TagLib::ID3v2::Tag::setLatin1StringHandler(&id3v2);
        TagLib::RIFF::Info::Tag::setStringHandler(&riffInfo);
    });
}

// TagLib reading through a source the caller opened. Read-only: TagLib never writes here.
class SourceStream : public TagLib::IOStream
{
public:
    // A negative size from the source is taken as 0, so every readBlock then returns an empty
    // block.
    SourceStream(ByteSource &source, const std::string &path)
        : m_source(source)
        , m_path(path)
        , m_size(std::max<int64_t>(source.size(), 0))
    {
    }

    TagLib::FileName name() const override { return m_path.c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override
    {
        // A damaged size field may ask for far more than the file holds, or a ByteVector can.
        const int64_t wanted = std::min<int64_t>(int64_t(std::min<unsigned long>(length, UINT_MAX)),
                                                 std::max<int64_t>(m_size - m_pos, 0));
        TagLib::ByteVector data(static_cast<unsigned int>(wanted));
        int64_t done = 0;
        // readAt takes an int count, so the read goes in chunks of at most INT_MAX. A read that
        // returns 0 or less stops early; the block is then shrunk to what arrived, and m_pos moves
        // on only by that.
        while (done < wanted) {
            const int chunk = int(std::min<int64_t>(wanted - done, INT_MAX));
            const int n =
                m_source.readAt(m_pos + done, reinterpret_cast<uint8_t *>(data.data()) + done, chunk);
            if (n <= 0)
                break;
            done += n;
        }
        data.resize(static_cast<unsigned int>(done));
        m_pos += done;
        return data;
    }
    // The write operations do nothing, which matches readOnly() returning true.
    void writeBlock(const TagLib::ByteVector &) override {}
    void insert(const TagLib::ByteVector &, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position p) override
    {
        // The end base is m_size. A result before the start is clamped to 0, and a seek past the
        // end is allowed, after which reads return empty blocks.
        const int64_t base = p == Beginning ? 0 : p == Current ? m_pos : m_size;
        m_pos = std::max<int64_t>(base + offset, 0);
    }
    long tell() const override { return long(m_pos); }
    long length() override { return long(m_size); }
    void truncate(long) override {}

private:
    ByteSource &m_source;
    const std::string m_path;
    const int64_t m_size;
    int64_t m_pos = 0;
};

// A raw stream of frames (ADTS AAC, AC-3, E-AC-3) or TTA, whose titles stand around the audio: an
// ID3v2 tag at the start, an APE tag (what ffmpeg writes after TTA) or an ID3v1 tag at the end.
// TagLib has no file type for the former, and its TTA file type reads no APE tag.
class TaggedFramesFile : public TagLib::File
{
public:
    // The ID3v1 tag is the last 128 bytes and starts with "TAG"; the APE footer is the 32 bytes
    // before it. For a 10000-byte file with ID3v1, the ID3v1 tag is read at 9872 and the APE
    // footer is looked for at 9840.
    explicit TaggedFramesFile(TagLib::IOStream *stream)
        : TagLib::File(stream)
    {
        // With the stream not open, no tag is made and tag() returns null, which readTags reads as
        // no tags.
        if (!isOpen())
            return;
        seek(0);
        if (readBlock(3) == TagLib::ByteVector("ID3", 3))
            m_id3v2 = std::make_unique<TagLib::ID3v2::Tag>(this, 0);
        long end = length();
        if (end >= 128) {
            seek(end - 128);
            if (readBlock(3) == TagLib::ByteVector("TAG", 3)) {
                m_id3v1 = std::make_unique<TagLib::ID3v1::Tag>(this, end - 128);
                end -= 128;
            }
        }
        if (end >= 32) {
            seek(end - 32);
            if (readBlock(8) == TagLib::ByteVector("APETAGEX", 8))
                m_ape = std::make_unique<TagLib::APE::Tag>(this, end - 32);
        }
    }
    // The first that holds anything.
    TagLib::Tag *tag() const override
    {
        // Order of preference: ID3v2, then APE, then ID3v1. An absent or empty tag is passed over,
        // and null results only when none holds anything.
        for (TagLib::Tag *tag :
             {static_cast<TagLib::Tag *>(m_id3v2.get()), static_cast<TagLib::Tag *>(m_ape.get()),
              static_cast<TagLib::Tag *>(m_id3v1.get())}) {
            if (tag && !tag->isEmpty())
                return tag;
        }
        return nullptr;
    }
    TagLib::AudioProperties *audioProperties() const override { return nullptr; }
    bool save() override { return false; }

private:
    std::unique_ptr<TagLib::ID3v2::Tag> m_id3v2;
    std::unique_ptr<TagLib::APE::Tag> m_ape;
    std::unique_ptr<TagLib::ID3v1::Tag> m_id3v1;
};

// TagLib's file type for a format of the player's table.
std::unique_ptr<TagLib::File> openFile(TagLib::IOStream *stream, const SongFormat &format,
                                       const std::string &codec)
{
    // The false arguments ask TagLib not to read audio properties; only tags are used here.
    switch (format.tags) {
    case TagLayout::Mpeg:
        return std::make_unique<TagLib::MPEG::File>(stream, TagLib::ID3v2::FrameFactory::instance(), false);
    case TagLayout::TaggedFrames:
        return std::make_unique<TaggedFramesFile>(stream);
    case TagLayout::Asf:
        return std::make_unique<TagLib::ASF::File>(stream, false);
    case TagLayout::Wav:
        return std::make_unique<TagLib::RIFF::WAV::File>(stream, false);
    case TagLayout::Aiff:
        return std::make_unique<TagLib::RIFF::AIFF::File>(stream, false);
    case TagLayout::Ogg:
        // Ogg picks its type by codec name, and any codec other than opus, flac or speex is read
        // as Vorbis.
        if (codec == "opus")
            return std::make_unique<TagLib::Ogg::Opus::File>(stream, false);
        if (codec == "flac")
            return std::make_unique<TagLib::Ogg::FLAC::File>(stream, false);
        if (codec == "speex")
            return std::make_unique<TagLib::Ogg::Speex::File>(stream, false);
        return std::make_unique<TagLib::Ogg::Vorbis::File>(stream, false);
    case TagLayout::Flac:
        return std::make_unique<TagLib::FLAC::File>(stream, TagLib::ID3v2::FrameFactory::instance(), false);
    case TagLayout::Mp4:
        return std::make_unique<TagLib::MP4::File>(stream, false);
    case TagLayout::WavPack:
        return std::make_unique<TagLib::WavPack::File>(stream, false);
    }
    // A layout the switch does not name gives null, which readTags turns into empty tags.
    return nullptr;
}

TagReader::Tags readTags(TagLib::IOStream *stream, const std::string &format, const std::string &codec)
{
    // Must come before any TagLib parse, or fields without an encoding mark would be decoded by
    // TagLib's default handlers.
    installTextHandlers();
    TagReader::Tags tags;
    const SongFormat *songFormat = songFormatNamed(format);
    if (!songFormat)
        return tags;
    try {
        std::unique_ptr<TagLib::File> file = openFile(stream, *songFormat, codec);
        // An invalid file, or one with no tag at all, gives empty Tags.
        if (!file || !file->isValid() || !file->tag())
            return tags;
        std::vector<const TagLib::Tag *> sources{file->tag()};
        // A WAV file's tag() is its ID3v2 chunk only; most taggers write the RIFF INFO list instead.
        if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file.get()))
            sources.push_back(wav->InfoTag());
        // Each field comes from the first source where it is non-empty. A WAV with its title only
        // in ID3v2 and its artist only in INFO therefore gets both; to8Bit(true) gives UTF-8.
        for (const TagLib::Tag *tag : sources) {
            if (tags.title.empty())
                tags.title = tag->title().to8Bit(true);
            if (tags.artist.empty())
                tags.artist = tag->artist().to8Bit(true);
            if (tags.album.empty())
                tags.album = tag->album().to8Bit(true);
        }
    } catch (...) {
        // A tag TagLib cannot take apart reads as no tag.
        return TagReader::Tags();
    }
    // Returned as filled, so a field no source has stays empty.
    return tags;
}

} // namespace

// The format is checked before the file is opened, so a name outside the table never opens the
// file.
TagReader::Tags TagReader::read(const std::string &path, const std::string &format, const std::string &codec)
{
    if (!songFormatNamed(format))
        return Tags();
    // Opened read-only: TagLib gets no write access to the song.
    TagLib::FileStream stream(path.c_str(), true);
    if (!stream.isOpen())
        return Tags();
    return readTags(&stream, format, codec);
}

TagReader::Tags TagReader::read(ByteSource &source, const std::string &path, const std::string &format,
                                const std::string &codec)
{
    // The format check happens inside readTags here; the stream reads the source by offset through
    // readAt.
    SourceStream stream(source, path);
    return readTags(&stream, format, codec);
}

} // namespace kvraudio
