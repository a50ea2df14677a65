// The lyric parsers: the input as LRC text and as ".qrc" text (UTF-8, or GBK bytes as old
// lyrics hold them), the LRC normaliser on its own, and the input as a lyric file (".qrc" and
// ".lrc") read by the program's lyric reader. Whatever the input, the record must hold together:
// every line's words lie inside the word list, and the position queries stay inside the record.

#include "FuzzServices.h"

#include "kvrutil/SimpleCrypt.h"
#include "lyrics/LrcData.h"

#include <QFile>

#include <cstdlib>

namespace {

void check(const LrcData &data)
{
    if (data.kind == LrcData::kWordTimed) {
        qsizetype next = 0;
        for (const LrcLine &line : data.lines) {
            if (line.firstWord != next || line.wordCount < 0)
                std::abort();
            next += line.wordCount;
        }
        if (next != data.words.size())
            std::abort();
    } else if (!data.lines.isEmpty()) {
        std::abort();
    }
    const int count = data.lineCount();
    for (int position : {-1, 0, 150, 6000, 1 << 30}) {
        const int line = data.lineAt(position);
        if (line < -1 || line >= count || (count > 0 && line < 0))
            std::abort();
        const int word = data.wordAt(line, position);
        if (word < -1 || word >= data.words.size())
            std::abort();
        (void)data.lineText(line);
        (void)data.lineEnd(line);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::ServicesInput oneInput;
    const QByteArray input = fuzz::bytes(data, size);
    const QString text = lrcparse::decodeLyricText(input);
    check(lrcparse::parseLrc(text));
    check(lrcparse::parseQrc(text));

    QByteArray source = input;
    QByteArray result;
    (void)lrcparse::preProcessLrc(source, result);

    static const QString folder = fuzz::scratchDir();
    static SimpleCrypt crypt; // the built-in key, as g_crypt
    for (const QString &name : {QStringLiteral("/S - T.qrc"), QStringLiteral("/S - T.lrc")}) {
        const QString path = folder + name;
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(input) != input.size())
                std::abort();
        }
        check(lrcfiles::loadLyricFile(path, crypt).data);
    }
    return 0;
}
