// The check of what a song file is (songhead): one rule for a download's pieces and a finished
// file. Input: one byte that sets where the body is cut into pieces, then the body.
//
// Beyond not crashing, what must hold for any body: the whole body's verdict is a page or a song;
// the file's verdict (judgeFile) is the same; the body fed in pieces never answers anything but
// "more" or that verdict, and gives it at the end; and no start of the body answers otherwise.

#include "FuzzSupport.h"

#include "platform/SongHead.h"

#include <QBuffer>

#include <algorithm>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using songhead::Verdict;
    if (size < 1)
        return -1;
    fuzz::setUp();
    const qsizetype piece = qsizetype(data[0]) + 1;
    QByteArray body = fuzz::bytes(data + 1, size - 1);

    const Verdict verdict = songhead::judge(body, true);
    check(verdict != Verdict::NeedMore);
    QBuffer file(&body);
    check(file.open(QIODevice::ReadOnly));
    check(songhead::judgeFile(file) == verdict);

    songhead::Head head;
    Verdict early = Verdict::NeedMore;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        head.feed(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at)));
        const bool whole = at + piece >= body.size();
        early = head.verdict(whole);
        check(early == verdict || (early == Verdict::NeedMore && !whole));
    }
    check(head.verdict(true) == verdict);

    for (qsizetype cut = 0; cut < body.size(); cut += piece) {
        const Verdict start = songhead::judge(QByteArrayView(body).first(cut), false);
        check(start == verdict || start == Verdict::NeedMore);
    }
    return 0;
}
