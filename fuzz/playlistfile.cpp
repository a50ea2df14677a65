// The list files of the play queue, the recently played and the most played list (PlayListFile).
// The input is read twice for each of the three lists: as a list file's content, through the
// loader (size check, decipher, XML), and as the deciphered XML document itself, where the
// fuzzer can reach far more than through the cipher's checksum. Whatever rows a document gives,
// writing them and reading the result again must give the same rows back.

#include "FuzzServices.h"

#include "playlists/PlayListFile.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>

namespace {

void checkRoundTrip(const PlayListLoadResult &loaded, const PlayListVariant &variant)
{
    QList<const _tag_playlistsonginfo_ *> rows;
    for (const auto &row : loaded.rows)
        rows.append(row.get());
    const PlayListLoadResult again =
        PlayListFile::parseDocument(PlayListFile::document(rows, variant), variant);
    if (again.outcome != PlayListLoad::Loaded)
        std::abort();
    const size_t kept = std::min(loaded.rows.size(), size_t(PlayListFile::kMaxSavedRows));
    if (again.rows.size() != kept)
        std::abort();
    for (size_t i = 0; i < kept; ++i) {
        if (!(*again.rows[i] == *loaded.rows[i]))
            std::abort();
    }
}

// The outcomes that come with rows: a broken-off document or one too large to be written again
// gives its leading rows, which a save writes whole.
bool readsRows(PlayListLoad outcome)
{
    return outcome == PlayListLoad::Loaded || outcome == PlayListLoad::BrokenOff ||
           outcome == PlayListLoad::TooLarge;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::ServicesInput oneInput;
    static const QString folder = fuzz::scratchDir();
    const QByteArray input = fuzz::bytes(data, size);
    for (const PlayListVariant &variant : {kPlayQueueList, kRecentList, kChartList}) {
        PlayListFile file(folder, variant);
        {
            QFile out(file.path());
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(input) != input.size())
                std::abort();
        }
        const PlayListLoadResult fromFile = file.load();
        if (readsRows(fromFile.outcome))
            checkRoundTrip(fromFile, variant);
        else if (!fromFile.rows.empty())
            std::abort();
        if (file.mustKeepAside() !=
            (fromFile.outcome != PlayListLoad::Loaded && fromFile.file != EncipheredFileState::Missing))
            std::abort();

        const PlayListLoadResult fromXml = PlayListFile::parseDocument(input, variant);
        if (readsRows(fromXml.outcome))
            checkRoundTrip(fromXml, variant);
    }
    return 0;
}
