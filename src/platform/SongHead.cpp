#include "platform/SongHead.h"

#include <QIODevice>

#include <algorithm>

namespace songhead {

Verdict judge(QByteArrayView start, bool whole)
{
    Head head;
    head.feed(start);
    return head.verdict(whole);
}

bool feedFile(Head &head, QIODevice &file, qint64 end)
{
    qint64 at = 0;
    for (;;) {
        const qint64 skipped = std::min(head.skippable(), end - at);
        head.skip(skipped);
        at += skipped;
        const qsizetype wanted = head.wanted();
        if (wanted == 0 || at >= end)
            return true;
        if (!file.seek(at))
            return false;
        // In pieces: a song's verdict mostly comes from its first few kilobytes.
        const QByteArray bytes = file.read(std::min({qint64(wanted), qint64(16 * 1024), end - at}));
        if (bytes.isEmpty())
            return false;
        head.feed(bytes);
        at += bytes.size();
    }
}

Verdict judgeFile(QIODevice &file)
{
    const qint64 size = file.size();
    Head head;
    head.setBodySize(size);
    // Bytes that cannot be read did not pass.
    if (!feedFile(head, file, size))
        return Verdict::Page;
    return head.verdict(true);
}

} // namespace songhead
