/*
 * Sets up the shared group page to group the library's songs by singer.
 */
#include "library/WgtLocalSinger.h"

WgtLocalSinger::WgtLocalSinger(QWidget *parent)
    : LocalGroupPage(LocalGroupIndex::Kind::Singer, 3, QStringLiteral("WgtLocalSingerm_lvListSong"), parent)
{
}
