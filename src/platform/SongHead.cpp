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

Verdict judgeFile(QIODevice &file)
{
    const qint64 size = file.size();
    Head head;
    head.setBodySize(size);
    qint64 at = 0;
    for (;;) {
        const qint64 skipped = std::min(head.skippable(), size - at);
        head.skip(skipped);
        at += skipped;
        const qsizetype wanted = head.wanted();
        if (wanted == 0 || at >= size)
            break;
        if (!file.seek(at))
            return Verdict::Page;
        // In pieces: a song's verdict mostly comes from its first few kilobytes.
        const QByteArray bytes = file.read(std::min<qsizetype>(wanted, 16 * 1024));
        // Bytes that cannot be read did not pass.
        if (bytes.isEmpty())
            return Verdict::Page;
        head.feed(bytes);
        at += bytes.size();
    }
    return head.verdict(at >= size);
}

} // namespace songhead
