/*
 * Places and paints a page's top bar by hand, without a Qt layout. The back button mode decides in
 * refreshLeading() whether the leading button shows, and goBack() handles a click on it. A change
 * of mode or title widget, a show and a resize all end in layoutContent(), because the title gets
 * the room the other widgets leave. Colours and elevation are read from the theme at each paint,
 * whereas the title style is handed to the label once, in the constructor.
 */
#include "design_system/components/app_top_bar.h"

#include "core/navigation/navigator.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/icons.h"
#include "design_system/utils/keyboard.h"

#include <QAbstractButton>
#include <QPainter>

#include <cmath>

namespace velmora::design {
namespace {

constexpr int kLeadingWidth = 56;
constexpr int kTitleSpacing = 16;
constexpr int kIconButton = 48;

// A round 48-pixel icon button with a hover wash.
class TopBarIconButton : public QAbstractButton
{
public:
    TopBarIconButton(Icon icon, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(icon)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(kIconButton, kIconButton);
    }

    void setIcon(Icon icon)
    {
        m_icon = icon;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = currentTheme().topBar.foreground;
        if (underMouse() || isDown() || hasFocus()) {
            QColor wash = color;
            wash.setAlphaF(isDown() ? 0.10 : 0.08);
            painter.setPen(Qt::NoPen);
            painter.setBrush(wash);
            // The inset of 4 leaves a circle of 40 inside the 48-pixel click area.
            painter.drawEllipse(QRectF(rect()).adjusted(4, 4, -4, -4));
        }
        paintIcon(painter, QRectF(rect()), m_icon, color, tokens::kIconSize);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        // Keys that clickOnEnter() does not take go on to the base class, which handles the space
        // bar.
        if (!clickOnEnter(this, e))
            QAbstractButton::keyPressEvent(e);
    }
    // The wash depends on underMouse(), so entering and leaving each need a repaint.
    void enterEvent(QEnterEvent *e) override { update(); QAbstractButton::enterEvent(e); }
    void leaveEvent(QEvent *e) override { update(); QAbstractButton::leaveEvent(e); }

private:
    Icon m_icon;
};

} // namespace

AppTopBar::AppTopBar(const QString &title, const QList<QWidget *> &actions, QWidget *parent)
    : QWidget(parent)
    , m_title(new StyledLabel(title, currentTheme().topBar.titleStyle, this))
    , m_back(new TopBarIconButton(Icon::arrowBack, this))
    , m_actions(actions)
{
    setObjectName(QStringLiteral("appTopBar"));
    m_title->setMaxLines(1);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_back->setObjectName(QStringLiteral("appTopBarBack"));
    m_back->setToolTip(QStringLiteral("返回"));
    m_back->hide();
    connect(static_cast<QAbstractButton *>(m_back), &QAbstractButton::clicked, this, &AppTopBar::goBack);
    // The bar becomes the parent of the actions and so deletes them with itself. The entries must
    // not be null, and must stay alive while the bar does, since layoutContent() uses the stored
    // pointers.
    for (QWidget *action : m_actions)
        action->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(tokens::kTopBarHeight);
}

QString AppTopBar::title() const { return m_title->text(); }

void AppTopBar::setTitle(const QString &title) { m_title->setText(title); }

// Takes ownership of the widget. A different earlier one is deleted once control returns to the
// event loop; passing the same one again keeps it. Null brings back the text title, whose label is
// merely hidden meanwhile.
void AppTopBar::setTitleWidget(QWidget *widget)
{
    if (m_titleWidget && m_titleWidget != widget)
        m_titleWidget->deleteLater();
    m_titleWidget = widget;
    if (widget) {
        widget->setParent(this);
        widget->show();
    }
    m_title->setVisible(!widget);
    layoutContent();
}

void AppTopBar::setBackButton(BackButton mode)
{
    m_mode = mode;
    // The cast holds because the constructor creates m_back as a TopBarIconButton.
    auto *button = static_cast<TopBarIconButton *>(m_back);
    const bool close = mode == BackButton::close;
    button->setIcon(close ? Icon::close : Icon::arrowBack);
    button->setToolTip(close ? QStringLiteral("关闭") : QStringLiteral("返回"));
    refreshLeading();
}

// A set action replaces navigation altogether in goBack(); an empty one restores it. It does not
// make the button appear, which remains a matter of the mode.
void AppTopBar::setLeadingAction(std::function<void()> action) { m_leadingAction = std::move(action); }

void AppTopBar::setElevation(qreal elevation)
{
    m_elevation = elevation;
    update();
}

void AppTopBar::setScrolledUnder(bool scrolledUnder)
{
    m_scrolledUnder = scrolledUnder;
    update();
}

// Asks isHidden() rather than isVisible(), which is also false while a parent is not shown and
// would make the layout drop the button's space too early.
bool AppTopBar::hasBackButton() const { return !m_back->isHidden(); }

void AppTopBar::refreshLeading()
{
    bool show = m_mode == BackButton::alwaysGoHomeWhenRoot || m_mode == BackButton::close;
    // Whether a page can be popped depends on the navigator, so the answer is worked out again at
    // each show. Without a navigator the button stays hidden in this mode.
    if (m_mode == BackButton::whenCanPop) {
        const navigation::Navigator *navigator = navigation::Navigator::of(this);
        show = navigator && navigator->canPop();
    }
    m_back->setVisible(show);
    layoutContent();
}

QSize AppTopBar::sizeHint() const { return QSize(360, tokens::kTopBarHeight); }

// Tries the custom action first, then a pop, then the home route. At the root, modes other than
// alwaysGoHomeWhenRoot do nothing.
void AppTopBar::goBack()
{
    if (m_leadingAction) {
        m_leadingAction();
        return;
    }
    navigation::Navigator *navigator = navigation::Navigator::of(this);
    if (!navigator)
        return;
    if (navigator->canPop())
        navigator->pop();
    else if (m_mode == BackButton::alwaysGoHomeWhenRoot)
        navigator->go(QStringLiteral("/"));
}

// A negative m_elevation means the theme's value applies. Scrolling can raise the result but not
// lower it: an elevation of 4 stays 4 when the scrolled-under value is 3.
qreal AppTopBar::currentElevation() const
{
    const TopBarTheme &theme = currentTheme().topBar;
    const qreal base = m_elevation >= 0 ? m_elevation : theme.elevation;
    return m_scrolledUnder ? std::max(base, theme.scrolledUnderElevation) : base;
}

void AppTopBar::paintEvent(QPaintEvent *)
{
    const TopBarTheme &theme = currentTheme().topBar;
    QPainter painter(this);
    painter.fillRect(rect(), theme.background);
    // The bar's shadow falls on the page below it; inside the bar it shows as a soft bottom edge whose
    // strength follows the elevation.
    const qreal elevation = currentElevation();
    if (elevation > 0) {
        QColor edge = theme.shadowColor;
        edge.setAlphaF(std::min(1.0, edge.alphaF() * (1 + elevation)));
        // Rows run upwards from the bottom edge and fade as 1/(i + 1). With elevation 2.5 and a
        // shadow alpha of 0.2, the edge alpha is 0.2 * 3.5 = 0.7 and three rows get 0.7, 0.35 and
        // about 0.23.
        for (int i = 0; i < int(std::ceil(elevation)); ++i) {
            QColor line = edge;
            line.setAlphaF(edge.alphaF() / (i + 1));
            painter.fillRect(QRect(0, height() - 1 - i, width(), 1), line);
        }
    }
}

void AppTopBar::resizeEvent(QResizeEvent *) { layoutContent(); }

void AppTopBar::showEvent(QShowEvent *event)
{
    refreshLeading();
    QWidget::showEvent(event);
}

void AppTopBar::layoutContent()
{
    const int h = height();
    int left = kTitleSpacing;
    if (hasBackButton()) {
        m_back->move((kLeadingWidth - kIconButton) / 2, (h - kIconButton) / 2);
        left = kLeadingWidth + kTitleSpacing;
    }
    int right = width() - 4;
    // Goes from the last action to the first, so the last one sits at the right edge and the list
    // order reads from left to right.
    for (auto it = m_actions.crbegin(); it != m_actions.crend(); ++it) {
        QWidget *action = *it;
        const QSize hint = action->sizeHint();
        right -= hint.width();
        action->setGeometry(right, (h - hint.height()) / 2, hint.width(), hint.height());
    }
    // In a bar 400 wide with a back button and two actions 48 wide, right ends at 300 and left is
    // 72, which leaves 300 - 72 - 8 = 220. The clamp keeps a narrow bar from producing a negative
    // width.
    const int room = std::max(0, right - left - kTitleSpacing / 2);
    m_title->setGeometry(left, 0, room, h);
    if (m_titleWidget) {
        const QSize hint = m_titleWidget->sizeHint();
        // Unlike the label, which fills the room, a title widget keeps its preferred width and is
        // cut down when that exceeds the room.
        m_titleWidget->setGeometry(left, (h - hint.height()) / 2, std::min(hint.width(), room), hint.height());
    }
}

} // namespace velmora::design
