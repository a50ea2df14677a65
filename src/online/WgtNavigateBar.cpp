/*
 * Builds a row of tool buttons from the navigation XML that the web service returns. The
 * constructor routes answers of the navigation request type to loadandShowMe, and requestXml sends
 * that request. loadandShowMe reads up to kMaxTags tags of name and url into m_tags and rebuilds
 * the buttons from them. A button's click emits navigate2Url with the url of its tag.
 */
#include "online/WgtNavigateBar.h"

#include "online/OnlineLog.h"
#include "platform/XmlAnswer.h"
#include "services/core/ActionText.h"
#include "services/core/DailyLog.h"
#include "services/net/RequestTypes.h"
#include "services/net/ServiceEndpoints.h"
#include "services/net/httpRequestHandler.h"
#include "shell/kvrOwnLoop.h"

#include <QDomDocument>
#include <QHBoxLayout>
#include <QToolButton>

WgtNavigateBar *g_pNavigateBar = nullptr;

namespace {

// The gap left before the first button and after each button.
constexpr int kTagSpacing = 26;

// The text of the element's first child element `name`, when that child starts with plain text
// (a CDATA section does not count); `fallback` otherwise.
QString plainChildText(const QDomElement &element, const QString &name, const QString &fallback)
{
    const QDomNode first = element.firstChildElement(name).firstChild();
    if (first.nodeType() != QDomNode::TextNode)
        return fallback;
    return first.toText().data();
}

} // namespace

WgtNavigateBar::WgtNavigateBar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("WgtNavigateBar"));
    if (g_phttpHandler) {
        g_phttpHandler->setRoute(HTTPREQUEST_TYPE_NAVIGATE, this, [this](const HttpAnswer &answer) {
            loadandShowMe(answer.text, answer.uUserData);
        });
    }
}

WgtNavigateBar::Tag WgtNavigateBar::tag(int index) const
{
    if (index < 0 || index >= m_nTagCount)
        return {};
    return m_tags[size_t(index)];
}

QList<QToolButton *> WgtNavigateBar::buttons() const
{
    QList<QToolButton *> result;
    for (const QPointer<QToolButton> &button : m_buttons) {
        if (button)
            result.append(button);
    }
    return result;
}

void WgtNavigateBar::requestXml()
{
    qCInfo(lcOnline) << "start request navxml";
    if (!g_phttpHandler) {
        qCWarning(lcOnline) << "no web-service client: the navigation tags are not asked for";
        return;
    }
    // The user data 0 comes back with the answer, and loadandShowMe ignores it.
    g_phttpHandler->startHttpRequest(QUrl(g_endpoints().navigation), HTTPREQUEST_TYPE_NAVIGATE, 0);
}

void WgtNavigateBar::loadandShowMe(const QString &sXml, quintptr uUserData)
{
    Q_UNUSED(uUserData);
    g_guarded("void __thiscall WgtNavigateBar::loadandShowMe(const class QString &,unsigned int)", [&] {
        QDomDocument doc;
        // An empty or unreadable answer leaves the previous tags and buttons as they are.
        if (sXml.isEmpty() || !kvrxml::readXmlDocument(sXml, &doc)) {
            qCWarning(lcOnline) << "Xml format not valid";
            return;
        }

        std::array<Tag, kMaxTags> tags;
        int count = 0;
        int ignored = 0;
        // The loop stops at the first sibling that is not an element, such as a comment; tags
        // beyond kMaxTags are only counted.
        for (QDomNode node = doc.documentElement().firstChildElement(QStringLiteral("Tag"));
             !node.isNull() && node.isElement(); node = node.nextSibling()) {
            if (count == kMaxTags) {
                ++ignored;
                continue;
            }
            const QDomElement element = node.toElement();
            Tag &slot = tags[size_t(count)];
            // slot is freshly made, so a tag without a plain-text name or url keeps Tag's default
            // value for it.
            slot.name = plainChildText(element, QStringLiteral("name"), slot.name);
            slot.url = plainChildText(element, QStringLiteral("url"), slot.url);
            ++count;
        }
        if (ignored > 0)
            qCWarning(lcOnline) << "navigation tags beyond" << kMaxTags << "ignored:" << ignored;
        if (count == 0) {
            qCInfo(lcOnline) << "no navigation tags in the answer";
            return;
        }

        // The old tags are replaced only once the answer has yielded at least one tag.
        m_tags = tags;
        m_nTagCount = count;

        // A second answer replaces the first: its buttons go, and the widget takes a new layout.
        for (const QPointer<QToolButton> &button : std::as_const(m_buttons)) {
            if (button) {
                button->hide();
                button->setParent(nullptr);
                // Hidden and unparented first, so the old button leaves the bar at once; m_buttons
                // holds guarded pointers, so buttons already destroyed are skipped.
                kvrRetireWidget(button);
            }
        }
        m_buttons.clear();
        // Qt does not let setLayout replace an existing layout, so the old one is deleted first.
        delete layout();

        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addSpacing(kTagSpacing);
        for (int i = 0; i < m_nTagCount; ++i) {
            auto *button = new QToolButton(this);
            button->setObjectName(QStringLiteral("WgtNavigateBar_tb"));
            button->setText(g_actionText(m_tags[size_t(i)].name));
            connect(button, &QToolButton::clicked, this, &WgtNavigateBar::emitnavigate2Url);
            row->addWidget(button, 0, Qt::AlignVCenter);
            row->addSpacing(kTagSpacing);
            m_buttons.append(button);
        }
        // The tags keep their spacing at the left instead of spreading over the whole width.
        row->addStretch();
        setLayout(row);
        show();
        emit navigateInited();
    });
}

// Two tags may share a name; the url emitted is then that of the first tag with it, whichever
// button was pressed.
void WgtNavigateBar::emitnavigate2Url()
{
    // The button stands for the tag at its place; its text is the name as shown (an "&" doubled),
    // which no tag name equals.
    auto *button = qobject_cast<QToolButton *>(sender());
    const qsizetype place = button ? m_buttons.indexOf(button) : -1;
    if (place < 0 || place >= m_nTagCount)
        return;
    const QString &name = m_tags[size_t(place)].name;
    for (int i = 0; i < m_nTagCount; ++i) {
        if (m_tags[size_t(i)].name == name) {
            emit navigate2Url(m_tags[size_t(i)].url);
            return;
        }
    }
}
