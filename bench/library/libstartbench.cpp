// The library's part of the start: a "loclist1" of 20,000 songs (2,000 singers, 3,000 albums,
// 400 folders, titles in Chinese and Latin letters) read, deciphered and handed to the four library
// pages until every page holds its rows and shows its first group, against a bare decipher and XML
// pass over the same file that reads every attribute into a text. The ratio is the cost of the
// records, the grouping, the locale order and the models on top of the bare pass.
// Needs a display (Xvfb, or QT_QPA_PLATFORM=offscreen).
// Usage: libstartbench [runs]   (default 7; each figure is the median). Build it in a release
// build for meaningful figures.

#include "BenchLibrarySeam.h"
#include "BenchTiming.h"
#include "library/LocalLibrary.h"
#include "library/LocalListFile.h"
#include "library/LocalSongList.h"
#include "library/WgtLocalAllSong.h"
#include "library/WgtLocalDir.h"
#include "library/WgtLocalLists.h"
#include "library/WgtLocalSinger.h"
#include "services/core/Globals.h"
#include "services/core/LocalSongInfo.h"
#include "services/seams/LoggingMainWindowSeam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using benchtiming::timeMs;

constexpr int kSongs = 20000;

QString syllable(int n)
{
    static const QStringList parts{QStringLiteral("晴"),   QStringLiteral("天"),   QStringLiteral("夜"),
                                   QStringLiteral("星"),   QStringLiteral("海"),   QStringLiteral("风"),
                                   QStringLiteral("Love"), QStringLiteral("Blue"), QStringLiteral("月"),
                                   QStringLiteral("光"),   QStringLiteral("Rain"), QStringLiteral("歌")};
    return parts.at(n % parts.size());
}

std::vector<std::unique_ptr<_tag_localsonginfo_>> makeSongs()
{
    std::vector<std::unique_ptr<_tag_localsonginfo_>> songs;
    for (int i = 0; i < kSongs; ++i) {
        auto song = std::make_unique<_tag_localsonginfo_>();
        const int singer = (i * 7919) % 2000;
        song->artist = syllable(singer) + syllable(singer / 12) + QString::number(singer);
        song->album = syllable(i % 3000) + QStringLiteral("专辑") + QString::number(i % 3000);
        song->title = syllable(i) + syllable(i / 12) + syllable(i / 144) + QString::number(i);
        song->filepathname = QStringLiteral("/home/user/音乐/%1/%2 - %3.mp3")
                                 .arg(QString::number(i % 400), song->artist, song->title);
        song->sDur = QStringLiteral("04:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        songs.push_back(std::move(song));
    }
    return songs;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    g_sDataDir = dir.path();
    g_sLogDir = dir.path();

    {
        const auto songs = makeSongs();
        QList<const _tag_localsonginfo_ *> rows;
        for (const auto &song : songs)
            rows.append(song.get());
        if (!LocalListFile(dir.path()).save(rows, {}, QString())) {
            std::fprintf(stderr, "cannot write the library file\n");
            return 1;
        }
    }
    const QString path = dir.filePath(QStringLiteral("loclist1"));

    qint64 texts = 0;
    const double bareMs = timeMs(runs, [&] {
        const QByteArray plain =
            g_crypt.decryptToByteArray(QByteArray::fromBase64(benchtiming::readWholeFile(path)));
        QXmlStreamReader reader(plain);
        texts = 0;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement) {
                for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                    const QString text = attribute.value().toString();
                    texts += text.size() > 0;
                }
            }
        }
    });

    int shown = 0;
    std::vector<double> loads;
    for (int run = 0; run < runs; ++run) {
        // The pages exist before the library is read, as in the main window.
        WgtLocalAllSong allSongs;
        WgtLocalSinger singers;
        WgtLocalLists albums;
        WgtLocalDir folders;
        auto library = std::make_unique<LocalLibrary>(&allSongs, &singers, &albums, &folders);
        LibrarySeam seam;
        seam.library = library.get();
        g_setMainWindowSeam(&seam);
        QElapsedTimer clock;
        clock.start();
        albums.loadLocalListFile();
        loads.push_back(double(clock.nsecsElapsed()) / 1e6);
        shown = allSongs.songList()->rowCount();
        g_setMainWindowSeam(nullptr);
    }
    const double loadMs = benchtiming::median(loads);

    std::printf("library file: %.1f KiB, %d songs, %lld attribute texts\n", QFileInfo(path).size() / 1024.0,
                shown, qlonglong(texts));
    std::printf("bare read+decipher+XML pass:   %8.2f ms\n", bareMs);
    std::printf("file to the four pages ready:  %8.2f ms\n", loadMs);
    std::printf("ratio pages / bare:            %8.2f  (aim: at most 3)\n", loadMs / bareMs);
    return 0;
}
