/*
 * Builds the lyric settings page: the lyric folder, font, size and colour-scheme combos, a live
 * preview, and a slider for the lyrics' distance from the screen top. loadSetting copies
 * CD_MANAGER's font, offset and colours into the preview, the combos then edit the preview's copy,
 * and saveSetting copies it back. Colour schemes are read from the user ini as lists of RGBA
 * numbers and parsed into six colours, with a built-in scheme as fallback. The order of steps
 * matters: the preview must exist before loadSetting, and changeFontThgs needs both the slider and
 * the loaded font to size the slider's range.
 */
#include "settings/LrcConfigPage.h"

#include "lyrics/desktopLrc.h"
#include "platform/RegularFile.h"
#include "services/core/Globals.h"
#include "services/core/SettingsKeys.h"
#include "services/folders/CDManager.h"
#include "settings/ConfigDialog.h"
#include "settings/ConfigPageHelpers.h"
#include "settings/labelLRCPreview.h"
#include "shell/SliderClick.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

namespace {

using ConfigPages::groupWith;

// Twenty-four numbers, six RGBA colours. Played colours are taken from its first three, remaining
// colours from its last three, and it is also the fallback when a preset key is missing.
const QString kDefaultPreset = QStringLiteral(
    "244,227,154,255,244,227,154,255,199,188,31,255,174,212,235,255,68,141,218,255,22,97,174,255");
// The size combo lists these sizes in order, so size 24 sits at index 24 - 16 = 8.
constexpr int kSmallestSize = 16;
constexpr int kLargestSize = 96;

// Opens the ini on each call; number 3 reads key "lrcpre3".
QString presetText(int number, const QString &fallback)
{
    const QSettings ini(g_settingsFilePath(g_userIniPath()), QSettings::IniFormat);
    return ini.value(QString(LrcPresetKeys::kPreset).arg(number), fallback).toString();
}

// `count` colours from a text of count * 4 numbers joined by ","; a part that is not a number
// counts as 0, a number outside 0..255 is held to it. A text with too few numbers (edited by
// hand) gives the colours at `first` of the built-in scheme instead.
QList<QColor> parseColours(const QString &text, int count, int first)
{
    // toInt gives 0 for a part that is not a number. Extra numbers past count * 4 are ignored.
    QStringList parts = text.split(QLatin1Char(','));
    // Example: "1,2,3" with count 3 has fewer than 12 parts, so with first 3 the built-in numbers
    // 12 to 23 are used instead.
    if (parts.size() < count * 4)
        parts = kDefaultPreset.split(QLatin1Char(',')).mid(first * 4, count * 4);
    QList<QColor> colours;
    for (int i = 0; i < count; ++i) {
        int rgba[4];
        for (int j = 0; j < 4; ++j)
            rgba[j] = qBound(0, parts.at(i * 4 + j).trimmed().toInt(), 255);
        colours << QColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    return colours;
}

// "r,g,b,a,r,g,b,a,r,g,b,a": the format of "lrcplayed" and "lrcremain".
QString colourText(const QColor &top, const QColor &middle, const QColor &bottom)
{
    QStringList numbers;
    for (const QColor &colour : {top, middle, bottom}) {
        int r = 0, g = 0, b = 0, a = 0;
        colour.getRgb(&r, &g, &b, &a);
        numbers << QString::number(r) << QString::number(g) << QString::number(b) << QString::number(a);
    }
    return numbers.join(QLatin1Char(','));
}

int availableScreenHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen a height of 768 is assumed.
    return screen ? screen->availableGeometry().height() : 768;
}

} // namespace

LrcConfigPage::LrcConfigPage(QWidget *parent)
    : QFrame(parent)
{
    // Created first, since loadSetting writes its font and colours into the preview.
    m_pPreview = new labelLRCPreview;
    m_pPreview->setMinimumSize(400, 65);
    m_pPreview->setMaximumSize(400, 85);
    // Runs before the combos are built, because their current items are chosen from the font it
    // loads.
    loadSetting();

    // With no CD_MANAGER the edit starts empty.
    m_pLeLrcDir = new QLineEdit(CD_MANAGER ? CD_MANAGER->m_sLrcDir : QString());
    auto *change = new QPushButton(tr("更改"));
    change->setObjectName(QStringLiteral("pushbtn5word"));
    connect(change, &QPushButton::clicked, this, &LrcConfigPage::changeLrcDir);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_pLeLrcDir);
    folderRow->addWidget(change);
    folderRow->addStretch();
    auto *folderGroup = groupWith(tr("歌词缓存位置"), folderRow);

    auto *fontCombo = new QComboBox;
    fontCombo->setMinimumWidth(79);
    fontCombo->addItems({tr("微软雅黑"), tr("宋体"), tr("新宋体"), tr("幼圆"), tr("隶书")});
    auto *sizeCombo = new QComboBox;
    sizeCombo->setMinimumWidth(56);
    for (int size = kSmallestSize; size <= kLargestSize; ++size)
        sizeCombo->addItem(QString::number(size));
    auto *schemeCombo = new QComboBox;
    schemeCombo->setMinimumWidth(65);
    schemeCombo->addItems({tr("深遽蓝"), tr("可爱粉"), tr("活力黄"), tr("高雅灰"), tr("清新绿")});
    auto *lookRow = new QHBoxLayout;
    lookRow->addWidget(new QLabel(tr("字体:")));
    lookRow->addWidget(fontCombo);
    lookRow->addSpacing(10);
    lookRow->addWidget(new QLabel(tr("字号:")));
    lookRow->addWidget(sizeCombo);
    lookRow->addSpacing(10);
    lookRow->addWidget(new QLabel(tr("配色:")));
    lookRow->addWidget(schemeCombo);
    lookRow->addStretch();
    auto *lookGroup = groupWith(tr("显示效果"), lookRow);

    // Current items before any connection, so that opening the page changes nothing. A combo
    // adding its first item selects it: where nothing fits it is emptied again.
    fontCombo->setCurrentIndex(fontCombo->findText(m_pPreview->m_font.family(), Qt::MatchExactly));
    const int size = m_pPreview->m_font.pointSize();
    // A size outside 16..96 empties the combo.
    sizeCombo->setCurrentIndex(size >= kSmallestSize && size <= kLargestSize ? size - kSmallestSize : -1);
    int scheme = -1;
    const QString played = CD_MANAGER ? CD_MANAGER->m_sLrcPlayed : QString();
    // A preset matches when its text contains the current played-colour string; the first match
    // wins. An empty played string, or no match, leaves the scheme combo empty.
    for (int n = 1; n <= LrcPresetKeys::kCount && !played.isEmpty(); ++n) {
        if (presetText(n, QString()).contains(played)) {
            scheme = n - 1;
            break;
        }
    }
    schemeCombo->setCurrentIndex(scheme);
    // The index check keeps an emptied combo, which signals -1, from applying an empty family.
    connect(fontCombo, &QComboBox::currentIndexChanged, this, [this, fontCombo](int index) {
        if (index >= 0)
            changePreSetFontFamily(fontCombo->itemText(index));
    });
    connect(sizeCombo, &QComboBox::currentIndexChanged, this, [this, sizeCombo](int index) {
        if (index >= 0)
            changePreSetFontSize(sizeCombo->itemText(index));
    });
    // changePreSetFontColor ignores -1 itself.
    connect(schemeCombo, &QComboBox::currentIndexChanged, this, &LrcConfigPage::changePreSetFontColor);

    auto *previewBox = new QVBoxLayout;
    previewBox->addWidget(m_pPreview);
    auto *previewGroup = groupWith(tr("预览"), previewBox);

    m_pSlider = new SliderClick;
    m_pSlider->setOrientation(Qt::Horizontal);
    m_pSlider->setObjectName(QStringLiteral("offsetslider"));
    // Arrow keys move the lyrics 20 pixels and page keys 100.
    m_pSlider->setSingleStep(20);
    m_pSlider->setPageStep(100);
    auto *value = new QLabel(QStringLiteral("0"));
    connect(m_pSlider, &QSlider::valueChanged, value, qOverload<int>(&QLabel::setNum));
    // This runs for every value the slider takes, including values set by code such as in
    // changeFontThgs.
    connect(m_pSlider, &QSlider::valueChanged, this, [](int offset) {
        // The desktop lyrics store the offset as they move; without them it is stored directly.
        if (g_pDesktopLrc)
            g_pDesktopLrc->moveLrc(offset);
        else if (CD_MANAGER)
            CD_MANAGER->m_nLrcOffset = offset;
    });
    auto *sliderRow = new QHBoxLayout;
    sliderRow->addWidget(m_pSlider);
    sliderRow->addWidget(value);
    sliderRow->addStretch();
    auto *positionBox = new QVBoxLayout;
    positionBox->addWidget(new QLabel(tr("歌词顶部与屏幕顶部的距离(以像素为单位):")));
    positionBox->addLayout(sliderRow);
    auto *positionGroup = groupWith(tr("位置"), positionBox);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(folderGroup);
    layout->addWidget(lookGroup);
    layout->addWidget(previewGroup);
    layout->addWidget(positionGroup);
    layout->addStretch(1);

    // Runs after the slider is connected. Its setValue therefore moves the desktop lyrics, or
    // stores the offset, when the loaded offset differs from the slider's start.
    changeFontThgs();
    m_pPreview->changePreviewThgs();
}

LrcConfigPage::~LrcConfigPage() = default;

void LrcConfigPage::loadSetting()
{
    if (!CD_MANAGER)
        return;
    // The lyric font is always bold and not italic.
    m_pPreview->m_font = QFont(CD_MANAGER->m_sLrcFont, CD_MANAGER->m_nLrcFontSize, QFont::Bold, false);
    m_nOffset = CD_MANAGER->m_nLrcOffset;
    // Too few numbers in the stored string give the built-in first three colours here and the last
    // three below.
    const QList<QColor> played = parseColours(CD_MANAGER->m_sLrcPlayed, 3, 0);
    m_pPreview->m_clrPlayedTop = played.at(0);
    m_pPreview->m_clrPlayedMiddle = played.at(1);
    m_pPreview->m_clrPlayedBottom = played.at(2);
    const QList<QColor> remain = parseColours(CD_MANAGER->m_sLrcRemain, 3, 3);
    m_pPreview->m_clrRemainTop = remain.at(0);
    m_pPreview->m_clrRemainMiddle = remain.at(1);
    m_pPreview->m_clrRemainBottom = remain.at(2);
}

void LrcConfigPage::changeFontThgs()
{
    m_pPreview->m_font.setStyleStrategy(QFont::ForceOutline);
    m_pPreview->m_pFm = std::make_unique<QFontMetrics>(m_pPreview->m_font);
    // The slider stops where the lyric line still fits on screen: a 1040-pixel screen and a
    // 37-pixel font allow up to 1040 - 38 = 1002.
    const int maximum = availableScreenHeight() - (m_pPreview->m_pFm->height() + 1);
    m_pSlider->setMaximum(maximum);
    m_pSlider->setMinimum(0);
    // An offset that no longer fits the screen is pulled back, and the lyrics with it, at once.
    if (m_nOffset > m_pSlider->maximum())
        m_nOffset = m_pSlider->maximum();
    m_pSlider->setValue(m_nOffset);
}

void LrcConfigPage::saveSetting()
{
    if (!CD_MANAGER)
        return;
    // The offset saved is the slider's value, not m_nOffset.
    CD_MANAGER->m_sLrcFont = m_pPreview->m_font.family();
    CD_MANAGER->m_nLrcFontSize = m_pPreview->m_font.pointSize();
    CD_MANAGER->m_nLrcOffset = m_pSlider->value();
    CD_MANAGER->m_sLrcPlayed =
        colourText(m_pPreview->m_clrPlayedTop, m_pPreview->m_clrPlayedMiddle, m_pPreview->m_clrPlayedBottom);
    CD_MANAGER->m_sLrcRemain =
        colourText(m_pPreview->m_clrRemainTop, m_pPreview->m_clrRemainMiddle, m_pPreview->m_clrRemainBottom);
}

void LrcConfigPage::changeLrcDir()
{
    // Unlike the download folder, this path is stored as returned, with no separator added.
    const QString folder = ConfigDialog::trimDriveRoot(ConfigDialog::askFolder(this, m_pLeLrcDir->text()));
    // An empty result, such as a cancelled choice, changes nothing.
    if (folder.isEmpty())
        return;
    m_pLeLrcDir->setText(folder);
    if (ConfigDialog *dialog = ConfigDialog::dialogOf(this))
        dialog->m_sLrcDir = folder;
}

void LrcConfigPage::changePreSetFontFamily(const QString &family)
{
    m_pPreview->m_font.setFamily(family);
    // The metrics follow the chosen font, so the preview's pictures and baseline fit it.
    m_pPreview->m_pFm = std::make_unique<QFontMetrics>(m_pPreview->m_font);
    m_pPreview->changePreviewThgs();
}

void LrcConfigPage::changePreSetFontSize(const QString &size)
{
    // Text that is not a positive number is ignored.
    const int points = size.toInt();
    if (points <= 0)
        return;
    m_pPreview->m_font.setPointSize(points);
    m_pPreview->m_pFm = std::make_unique<QFontMetrics>(m_pPreview->m_font);
    m_pPreview->changePreviewThgs();
}

void LrcConfigPage::changePreSetFontColor(int index)
{
    if (index < 0)
        return;
    // Scheme index 0 reads "lrcpre1". A missing key gives the built-in scheme, and a stored scheme
    // with fewer than 24 numbers falls back to the built-in six colours.
    const QList<QColor> colours = parseColours(presetText(index + 1, kDefaultPreset), 6, 0);
    m_pPreview->m_clrPlayedTop = colours.at(0);
    m_pPreview->m_clrPlayedMiddle = colours.at(1);
    m_pPreview->m_clrPlayedBottom = colours.at(2);
    m_pPreview->m_clrRemainTop = colours.at(3);
    m_pPreview->m_clrRemainMiddle = colours.at(4);
    m_pPreview->m_clrRemainBottom = colours.at(5);
    // Only the preview changes; CD_MANAGER gets the colours through saveSetting.
    m_pPreview->changePreviewThgs();
}
