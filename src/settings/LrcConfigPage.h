#pragma once

#include <QFrame>
#include <QLatin1StringView>

class QComboBox;
class QLabel;
class QLineEdit;
class SliderClick;
class labelLRCPreview;

// The colour schemes of "configu.ini": "lrcpre1" to "lrcpre5", each 24 numbers (sung top,
// middle, bottom, then still-to-sing top, middle, bottom, each red, green, blue, alpha). The
// program never writes them; a missing key is the built-in scheme.
namespace LrcPresetKeys {
inline constexpr QLatin1StringView kPreset{"lrcpre%1"};
inline constexpr int kCount = 5;
} // namespace LrcPresetKeys

// The lyric page of the settings dialog: the lyric folder and the look of the desktop lyrics
// (font, size, colour scheme, distance from the top of the screen). Font, size and colours are
// edited in the preview's private copy and reach CD_MANAGER only through saveSetting, which the
// dialog calls on "全部保存"; the folder waits in the dialog likewise. The position slider alone
// acts at once: every value it takes moves the desktop lyrics, which store it as their offset.
//
// GUI thread only.
class LrcConfigPage : public QFrame
{
    Q_OBJECT
public:
    explicit LrcConfigPage(QWidget *parent = nullptr);
    ~LrcConfigPage() override;

    // Copies the page's font, size, offset and colours into CD_MANAGER.
    void saveSetting();
    void loadSetting();
    void changeFontThgs();

    labelLRCPreview *preview() const { return m_pPreview; }
    QLineEdit *folderEdit() const { return m_pLeLrcDir; }
    SliderClick *offsetSlider() const { return m_pSlider; }

public slots:
    void changeLrcDir();
    void changePreSetFontFamily(const QString &family);
    void changePreSetFontSize(const QString &size);
    void changePreSetFontColor(int index);

private:
    QLineEdit *m_pLeLrcDir = nullptr;
    SliderClick *m_pSlider = nullptr;
    labelLRCPreview *m_pPreview = nullptr;
    int m_nOffset = 0;
};
