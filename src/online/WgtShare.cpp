/*
 * Shows a frameless share dialog with the song's album picture, an editable share text, three
 * service choices and share and close buttons. setShareInfo stores the song, rebuilds the text
 * from the template and looks up the picture address through the album-picture handler. It shows
 * the cached picture, or the default when no address is known. shareSong turns the checked choice,
 * the current text and that address into a share page through the static shareUrl, opens it with
 * the replaceable urlOpener and closes the dialog.
 */
#include "online/WgtShare.h"

#include "online/OnlineLog.h"
#include "services/core/DailyLog.h"
#include "services/core/Globals.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/ServiceUrl.h"
#include "services/pictures/PictureFiles.h"
#include "services/pictures/albumPicHandler.h"
#include "shell/kvrPixmap.h"
#include "shell/kvrShadowDlg.h"
#include "shell/kvrTitleBar.h"

#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

const QString kDefaultPic = QStringLiteral(":/qss/debug/images/btnimage/tp/noAlbumPic.png");
const QString kIconDir = QStringLiteral(":/qss/debug/images/btnimage/dlg/");
// Logical pixels: setShareInfo scales by the device pixel ratio, so at a ratio of 1.5 the picture
// becomes 108 by 108 device pixels.
constexpr int kPicSize = 72;
// The player's application key at the microblog service.
constexpr quint32 kWeiboAppKey = 417305862;

QString siteName()
{
    // Used as the title and site for Qzone and as the title for Renren; the text edit's content
    // goes elsewhere.
    return QObject::tr("澜韵音乐网");
}

// Values go in already encoded (the project's one encoding, which also escapes "+" and "%"), so
// the query keeps every escape as it stands. An empty value still reads "key=", as the share
// pages expect (a null one would leave the "=" out).
void add(QUrlQuery &query, const QString &key, const QString &value)
{
    const QString encoded = g_encodeQueryValue(value);
    query.addQueryItem(key, encoded.isNull() ? QStringLiteral("") : encoded);
}

QRadioButton *serviceChoice(const QString &icon)
{
    auto *choice = new QRadioButton;
    choice->setIcon(QIcon(kIconDir + icon));
    return choice;
}

} // namespace

WgtShare::WgtShare(QWidget *parent)
    : QDialog(parent)
    , m_pixDefault(kvrPixmap(kDefaultPic))
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    kvrShadowDlg::prepareShadowWindow(this);
    setObjectName(QStringLiteral("WgtShare"));
    const QString title = tr("分享歌曲");
    setWindowTitle(title);
    // The %1 takes the song title in setShareInfo, and each call rebuilds the edit's text from
    // this template.
    m_sTemplate =
        tr("我正在使用澜韵音乐播放器,聆听到这首好听的歌《%1》送给您！（分享自@澜韵音乐，听好歌上澜韵。）");

    auto *titleBar = new kvrTitleBar;
    titleBar->m_pLabelTitle->setText(title);
    connect(titleBar->m_pBtnClose, &QToolButton::clicked, this, &QWidget::close);

    m_pLabelPic = new QLabel;
    m_pLabelPic->setObjectName(QStringLiteral("WgtShare_pLPic"));
    m_pText = new QPlainTextEdit;
    m_pText->setObjectName(QStringLiteral("WgtShare_pLText"));
    auto *songRow = new QHBoxLayout;
    songRow->setContentsMargins(0, 0, 0, 0);
    songRow->setSpacing(0);
    songRow->addWidget(m_pLabelPic);
    songRow->addWidget(m_pText);

    auto *shareTo = new QLabel(tr("分享到:"));
    shareTo->setObjectName(QStringLiteral("WgtShare_pLabel"));
    m_pRbQzone = serviceChoice(QStringLiteral("shareIconQzone.png"));
    m_pRbWeibo = serviceChoice(QStringLiteral("shareIconSina.png"));
    m_pRbRenren = serviceChoice(QStringLiteral("shareIconRenren.png"));
    // The three buttons end up with the dialog as their parent, so Qt's radio auto-exclusivity
    // keeps at most one checked; Qzone is the preselected one.
    m_pRbQzone->setChecked(true);
    auto *choiceRow = new QHBoxLayout;
    choiceRow->setContentsMargins(0, 0, 0, 0);
    choiceRow->setSpacing(8);
    choiceRow->addWidget(shareTo);
    choiceRow->addWidget(m_pRbQzone);
    choiceRow->addWidget(m_pRbWeibo);
    choiceRow->addWidget(m_pRbRenren);
    choiceRow->addStretch();

    auto *bottom = new QFrame;
    bottom->setObjectName(QStringLiteral("WgtShare_pBott"));
    auto *share = new QToolButton;
    share->setObjectName(QStringLiteral("WgtShare_ptbShare"));
    share->setText(tr("分享"));
    connect(share, &QToolButton::clicked, this, &WgtShare::shareSong);
    auto *closeButton = new QToolButton;
    closeButton->setObjectName(QStringLiteral("WgtShare_ptbClose"));
    closeButton->setText(tr("关闭"));
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addStretch();
    buttons->addWidget(share);
    buttons->addSpacing(17);
    buttons->addWidget(closeButton);
    buttons->addSpacing(20);

    // Installing this layout on the dialog reparents every widget above, including the unparented
    // radio buttons and labels, so the dialog owns and deletes them.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    layout->addLayout(songRow);
    layout->addLayout(choiceRow);
    layout->addWidget(bottom);
}

WgtShare::~WgtShare() = default;

QRadioButton *WgtShare::choice(Service service) const
{
    switch (service) {
    case QZone:
        return m_pRbQzone;
    case Weibo:
        return m_pRbWeibo;
    case Renren:
        return m_pRbRenren;
    }
    // Reached only for a value outside the three enumerators.
    return nullptr;
}

void WgtShare::setShareInfo(const QString &title, const QString &artist, quint32 id)
{
    m_sTitle = title;
    m_sArtist = artist;
    m_nId = id;
    // Replaces whatever the user typed before, so a second call discards edits.
    m_pText->setPlainText(m_sTemplate.arg(title));

    // The album-picture cache knows a song by the name it was playing under: artist " - " title,
    // or the title alone.
    const QString songName = artist.isEmpty() ? title : artist + QStringLiteral(" - ") + title;
    QString file;
    // Stays empty when no handler is installed or no picture is known; shareUrl then still sends
    // the picture key with an empty value.
    m_sPicUrl =
        g_pAlbumPicHandler ? g_pAlbumPicHandler->getAlbumPicUrlfromFileName(songName, file) : QString();

    const qreal dpr = devicePixelRatioF();
    // Scales to the device-pixel size and tags the result with the ratio, so the label shows
    // kPicSize logical pixels. Aspect ratio is ignored, so a non-square picture is stretched.
    const auto shown = [dpr](const QPixmap &picture) {
        QPixmap scaled =
            picture.scaled(QSize(kPicSize, kPicSize) * dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        return scaled;
    };
    if (m_sPicUrl.isEmpty()) {
        m_pLabelPic->setPixmap(shown(m_pixDefault));
        return;
    }
    // Only a plain file name is joined to the data folder; any other name yields a null image and
    // ends in the log branch.
    const QImage cached =
        g_isPlainFileName(file) ? g_loadPictureFile(g_sDataDir + QLatin1Char('/') + file) : QImage();
    if (!cached.isNull())
        m_pLabelPic->setPixmap(shown(QPixmap::fromImage(cached)));
    else
        qCDebug(lcOnline) << "share: the cached album picture does not load:" << file;
}

QString WgtShare::songPage(quint32 id)
{
    // For id 42 this yields songPageBase followed by "42.htm".
    return g_endpoints().songPageBase + QString::number(id) + QStringLiteral(".htm");
}

QUrl WgtShare::shareUrl(Service service, quint32 id, const QString &text, const QString &pictureUrl)
{
    const ServiceEndpoints &ends = g_endpoints();
    const QString page = songPage(id);
    QUrlQuery query;
    QString base;
    // Each service has its own keys: Qzone sends the text as desc, Weibo as title and Renren as
    // description. Renren's resourceUrl is the site host with a trailing slash.
    switch (service) {
    case QZone:
        base = ends.qzoneSharePage;
        add(query, QStringLiteral("url"), page);
        add(query, QStringLiteral("showcount"), QStringLiteral("0"));
        add(query, QStringLiteral("desc"), text);
        add(query, QStringLiteral("title"), siteName());
        add(query, QStringLiteral("site"), siteName());
        add(query, QStringLiteral("pics"), pictureUrl);
        add(query, QStringLiteral("otype"), QStringLiteral("share"));
        break;
    case Weibo:
        base = ends.weiboSharePage;
        add(query, QStringLiteral("url"), page);
        add(query, QStringLiteral("title"), text);
        add(query, QStringLiteral("appkey"), QString::number(kWeiboAppKey));
        add(query, QStringLiteral("language"), QStringLiteral("zh_cn"));
        add(query, QStringLiteral("pic"), pictureUrl);
        break;
    case Renren:
        base = ends.renrenSharePage;
        add(query, QStringLiteral("resourceUrl"), ends.hosts.site + QLatin1Char('/'));
        add(query, QStringLiteral("srcUrl"), page);
        add(query, QStringLiteral("pic"), pictureUrl);
        add(query, QStringLiteral("title"), siteName());
        add(query, QStringLiteral("description"), text);
        add(query, QStringLiteral("charset"), QStringLiteral("UTF-8"));
        break;
    }
    QUrl url(base);
    // setQuery replaces any query the configured base carried with the built one.
    url.setQuery(query);
    return url;
}

std::function<bool(const QUrl &)> &WgtShare::urlOpener()
{
    // Initialised once on the first call; because the reference is returned, assigning to it
    // redirects every later share.
    static std::function<bool(const QUrl &)> opener = [](const QUrl &url) {
        return QDesktopServices::openUrl(url);
    };
    return opener;
}

void WgtShare::shareSong()
{
    g_guarded("void __thiscall WgtShare::shareSong(void)", [&] {
        // If no choice is checked, the lambda returns before building a URL, and the dialog stays
        // open.
        Service service;
        if (m_pRbQzone->isChecked())
            service = QZone;
        else if (m_pRbWeibo->isChecked())
            service = Weibo;
        else if (m_pRbRenren->isChecked())
            service = Renren;
        else
            return;
        // Uses the edit's current text, so the user's changes are what the service receives.
        const QUrl url = shareUrl(service, m_nId, m_pText->toPlainText(), m_sPicUrl);
        // A refused open is only logged; the dialog closes either way.
        if (!urlOpener()(url))
            qCWarning(lcOnline) << "share: the browser did not take" << url.toString(QUrl::FullyEncoded);
        close();
    });
}

void WgtShare::setVisible(bool visible)
{
    // Placement comes before QDialog::setVisible so the window first appears at its final
    // position, centred on its parent.
    if (visible)
        kvrShadowDlg::placeBeforeShowing(this);
    QDialog::setVisible(visible);
}

void WgtShare::paintEvent(QPaintEvent *)
{
    // The event is unused; all painting is the shadow frame drawn by the shared helper.
    kvrShadowDlg::paintShadow(this);
}
