#pragma once

#include <QFrame>
#include <QLatin1StringView>

class QLineEdit;
class QRadioButton;

// The network-mode key of "configu.ini": "0" playback and downloads first, "1" web pages first.
namespace CacheKeys {
inline constexpr QLatin1StringView kBaoZheng{"BaoZheng"};
} // namespace CacheKeys

// The network page of the settings dialog: the folder streamed songs are cached in (handed to the
// dialog, applied on "全部保存") and the network mode (written when clicked). It moves no files
// and clears nothing.
//
// GUI thread only.
class CacheConfigPage : public QFrame
{
    Q_OBJECT
public:
    explicit CacheConfigPage(QWidget *parent = nullptr);
    ~CacheConfigPage() override;

    QLineEdit *folderEdit() const { return m_pLeCacheDir; }
    QRadioButton *playbackFirstButton() const { return m_pRbBoFang; }
    QRadioButton *browsingFirstButton() const { return m_pRbLiuLan; }

public slots:
    void changeCacheDir();
    void onBaoZhengBoFang();
    void onBaoZhengLiuLan();

private:
    QLineEdit *m_pLeCacheDir = nullptr;
    QRadioButton *m_pRbBoFang = nullptr; // "优先保证播放下载"
    QRadioButton *m_pRbLiuLan = nullptr; // "优先保证网页浏览"
};
