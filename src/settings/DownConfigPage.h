#pragma once

#include <QFrame>
#include <QLatin1StringView>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

// Keys of the download page in the per-user "configu.ini" ("nameformat" and "downCount" are the
// engine's, UserKeys). "downLrc" is reversed: "0" means fetch the lyric.
namespace DownKeys {
inline constexpr QLatin1StringView kDownLrc{"downLrc"};
inline constexpr QLatin1StringView kDownAlbumPic{"downAlbumPic"};
} // namespace DownKeys

// The download page of the settings dialog: the download folder, how many songs download at
// once, whether the lyric and album picture come with a song, and how downloaded files are named.
// Every click writes its key at once (and the naming format and download count their globals);
// only the folder waits for the dialog's "全部保存".
//
// GUI thread only.
class DownConfigPage : public QFrame
{
    Q_OBJECT
public:
    explicit DownConfigPage(QWidget *parent = nullptr);
    ~DownConfigPage() override;

    QLineEdit *folderEdit() const { return m_pLeDownDir; }
    QComboBox *countCombo() const { return m_pCbCount; }
    QCheckBox *lrcBox() const { return m_pCbLrc; }
    QCheckBox *albumPicBox() const { return m_pCbAlbumPic; }
    QRadioButton *titleOnlyButton() const { return m_pRbTitle; }
    QRadioButton *singerTitleButton() const { return m_pRbSingerTitle; }
    QRadioButton *titleSingerButton() const { return m_pRbTitleSinger; }

public slots:
    void changeDownDir();
    void changeDowncount(int index);
    void nameSongFormat();
    void setDownLrc(bool b);
    void setDownAlbumPic(bool b);

private:
    QLineEdit *m_pLeDownDir = nullptr;
    QRadioButton *m_pRbTitle = nullptr;       // "歌曲名"
    QRadioButton *m_pRbSingerTitle = nullptr; // "歌手-歌曲名"
    QRadioButton *m_pRbTitleSinger = nullptr; // "歌曲名-歌手"
    // Reached through their connections only; kept for the tests' look.
    QComboBox *m_pCbCount = nullptr;
    QCheckBox *m_pCbLrc = nullptr;
    QCheckBox *m_pCbAlbumPic = nullptr;
};
