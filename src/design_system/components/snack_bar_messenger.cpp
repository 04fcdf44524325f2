/*
 * Shows one floating message at a time at the bottom of a host widget. showSnackBar removes the
 * present view, picks the host or an open modal layer as parent, then builds, places and times a
 * new view. The action button, a long enough swipe and the timeout all end in hideCurrentSnackBar.
 * eventFilter reacts to host resizes and to a modal layer hiding, and calls place() again, which
 * works in host coordinates and shifts them when the view has another parent.
 */
#include "design_system/components/snack_bar_messenger.h"

#include "core/async/time_source.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/icons.h"
#include "design_system/utils/painting.h"
#include "design_system/utils/styled_text.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <functional>

namespace velmora::design {
namespace {

constexpr int kPaddingH = 16;
constexpr int kPaddingV = 14;
constexpr int kEmphasisIcon = 22;
constexpr int kEmphasisGap = 10;
constexpr int kActionGap = 8;
constexpr qreal kSwipeFraction = 0.4; // of the width (sideways) or the height (down)

struct Look
{
    QColor background;
    QColor foreground;
    qreal radius;
    qreal elevation;
    TextStyle text;
};

// Runs once, when the view is built, so a later theme change leaves the background and text style
// of a snackbar on screen as they were.
Look lookOf(SnackBarSpec::Look look)
{
    const AppTheme &theme = currentTheme();
    const TextStyle messageStyle = theme.text.bodyMedium.withHeight(1.35);
    switch (look) {
    case SnackBarSpec::Look::plain:
        return {theme.snackBar.background, theme.snackBar.foreground, theme.snackBar.radius, theme.snackBar.elevation,
                theme.text.bodyMedium.withColor(theme.snackBar.foreground)};
    case SnackBarSpec::Look::standard: {
        QColor background = theme.colors.inverseSurface;
        background.setAlphaF(0.94);
        return {background, theme.colors.onInverseSurface, tokens::kRadiusSnackBarStandard, 2,
                messageStyle.withColor(theme.colors.onInverseSurface)};
    }
    case SnackBarSpec::Look::emphasis:
        return {theme.colors.inverseSurface, theme.colors.onInverseSurface, tokens::kRadiusSnackBarEmphasis, 4,
                messageStyle.withColor(theme.colors.onInverseSurface)};
    }
    return {};
}

// One snackbar: the painted box with its message, an optional icon and action, and the swipe that
// dismisses it.
class SnackBarView : public QWidget
{
public:
    // The button exists only for a non-empty label and is a child, so it goes with the view. The
    // view never deletes itself; it calls dismiss.
    SnackBarView(QWidget *parent, const SnackBarSpec &snack, std::function<void()> dismiss)
        : QWidget(parent)
        , m_snack(snack)
        , m_look(lookOf(snack.look))
        , m_dismiss(std::move(dismiss))
    {
        setObjectName(QStringLiteral("snackBar"));
        if (!snack.actionLabel.isEmpty()) {
            m_action = new ThemeButton(ButtonVariant::text, snack.actionLabel, this);
            m_action->setObjectName(QStringLiteral("snackBarAction"));
            m_action->setColors(Qt::transparent, currentTheme().colors.primary);
            connect(m_action, &QAbstractButton::clicked, this, [this] { m_dismiss(); });
        }
    }

    // Gives the height of the painted box without its shadow pad, which place() adds. The taller
    // of text and button decides: a 20-pixel text with a 40-pixel button gives 40 + 28 = 68.
    int heightForWidth(int width) const override
    {
        const int text = int(StyledText(m_snack.message, m_look.text).sizeForWidth(textWidth(width)).height());
        const int action = m_action ? m_action->sizeHint().height() : 0;
        return std::max(text, action) + 2 * kPaddingV;
    }

    void layoutContent()
    {
        if (m_action) {
            const QSize hint = m_action->sizeHint();
            m_action->setGeometry(width() - kPaddingH / 2 - hint.width(), (height() - hint.height()) / 2, hint.width(),
                                  hint.height());
        }
    }

    qreal swipeOffset() const { return m_offset; }

protected:
    void resizeEvent(QResizeEvent *) override { layoutContent(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the shadow, since painting is clipped to the widget. place()
        // and textWidth() count on the same 4 pixels, so the three must change together.
        const qreal shadowPad = 4;
        QRectF box = QRectF(rect()).adjusted(shadowPad, shadowPad, -shadowPad, -shadowPad);
        paintSurface(painter, box, m_look.radius, m_look.background, m_look.elevation, currentTheme().shadowColor);
        qreal x = box.left() + kPaddingH;
        if (m_snack.look == SnackBarSpec::Look::emphasis) {
            paintIcon(painter, QRectF(x, box.center().y() - kEmphasisIcon / 2.0, kEmphasisIcon, kEmphasisIcon),
                      Icon::groupsOutlined, m_look.foreground, kEmphasisIcon);
            x += kEmphasisIcon + kEmphasisGap;
        }
        const StyledText text(m_snack.message, m_look.text);
        const qreal width = textWidth(this->width());
        const qreal height = text.sizeForWidth(width).height();
        text.paint(painter, QPointF(x, box.center().y() - height / 2), width);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton) {
            // Global positions are used because the view moves with the pointer, which would
            // distort distances measured in its own coordinates.
            m_pressAt = event->globalPosition();
            m_home = pos();
            m_dragging = true;
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        event->accept();
        if (!m_dragging)
            return;
        const QPointF delta = event->globalPosition() - m_pressAt;
        if (m_snack.swipe == SnackBarSpec::Swipe::horizontal) {
            m_offset = delta.x();
            move(m_home + QPoint(int(m_offset), 0));
        } else {
            m_offset = std::max<qreal>(0, delta.y());
            move(m_home + QPoint(0, int(m_offset)));
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        if (!std::exchange(m_dragging, false))
            return;
        // A sideways swipe counts in both directions: a view 400 wide leaves after more than 160
        // pixels. A downward one is measured against the height, so a view 60 high needs more than
        // 24.
        const qreal extent = m_snack.swipe == SnackBarSpec::Swipe::horizontal ? width() : height();
        if (std::abs(m_offset) > extent * kSwipeFraction) {
            m_dismiss();
            return;
        }
        m_offset = 0;
        move(m_home);
    }

private:
    int textWidth(int width) const
    {
        // The 8 is the shadow pad on both sides. Without an icon, a view 400 wide with a 60-wide
        // button uses 40 + 60 + 8 - 8 = 100: text from 20 to 320, button from 332 to 392.
        int used = 2 * kPaddingH + 8;
        if (m_snack.look == SnackBarSpec::Look::emphasis)
            used += kEmphasisIcon + kEmphasisGap;
        if (m_action)
            used += m_action->sizeHint().width() + kActionGap - kPaddingH / 2;
        return std::max(1, width - used);
    }

    SnackBarSpec m_snack;
    Look m_look;
    std::function<void()> m_dismiss;
    ThemeButton *m_action = nullptr;
    QPointF m_pressAt;
    QPoint m_home;
    qreal m_offset = 0;
    bool m_dragging = false;
};

} // namespace

// Being a direct child of the scope is what lets of() find the messenger. The filter on the host
// delivers the resizes that keep the view at the bottom.
SnackBarMessenger::SnackBarMessenger(QWidget *host, QWidget *scope)
    : QObject(scope ? scope : host)
    , m_host(host)
{
    Q_ASSERT(!scope || scope == host || scope->isAncestorOf(host));
    host->installEventFilter(this);
}

SnackBarMessenger::~SnackBarMessenger()
{
    // The view is the host's child: while the host is being destroyed with it (or was destroyed before it,
    // when both belong to the scope), deleteLater is safe.
    if (m_current) {
        m_current->hide();
        m_current->deleteLater();
    }
}

void SnackBarMessenger::showSnackBar(const SnackBarSpec &snack)
{
    // Also drops the old timer, so it cannot cut the new snackbar short. A replacement therefore
    // emits currentChanged twice, first with no current snackbar, then with the new one.
    hideCurrentSnackBar();
    if (!m_host)
        return;
    // Over an open modal the snackbar stands above its scrim; it comes back to the host when the modal
    // layer goes.
    QWidget *modals = openModalsOverHost();
    if (modals)
        modals->installEventFilter(this);
    // A dismissed view lives until its deferred deletion and may outlast the messenger, so the
    // callback checks the guarded pointer before it uses this.
    auto *view = new SnackBarView(modals ? modals : m_host.data(), snack, [this, self = QPointer<SnackBarMessenger>(this)] {
        if (self)
            hideCurrentSnackBar();
    });
    m_current = view;
    m_currentMessage = snack.message;
    place();
    view->show();
    view->raise();
    if (!snack.persistent) {
        m_timer = async::timeSource().createTimer();
        m_timer->setSingleShot(true);
        connect(m_timer.get(), &async::Timer::timeout, this, [this, view] {
            if (m_current == view)
                hideCurrentSnackBar();
        });
        m_timer->start(snack.duration);
    }
    Q_EMIT currentChanged();
}

void SnackBarMessenger::showPlain(const QString &message, std::chrono::milliseconds duration)
{
    SnackBarSpec snack;
    snack.message = message;
    snack.duration = duration;
    showSnackBar(snack);
}

void SnackBarMessenger::hideCurrentSnackBar()
{
    m_timer.reset();
    if (!m_current)
        return;
    QWidget *leaving = m_current;
    // Cleared before the signal, so a slot that asks for the current snackbar finds none. Deletion
    // is deferred because the call may come from the view's own mouse handler or its button's
    // click.
    m_current = nullptr;
    m_currentMessage.clear();
    leaving->hide();
    leaving->deleteLater();
    Q_EMIT currentChanged();
}

QWidget *SnackBarMessenger::currentSnackBar() const { return m_current.data(); }

QString SnackBarMessenger::currentMessage() const { return m_currentMessage; }

SnackBarMessenger *SnackBarMessenger::of(const QWidget *widget)
{
    // Looks at direct children at each step up, so a messenger whose scope is some other branch
    // below an ancestor is not picked up.
    for (auto *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (auto *messenger = w->findChild<SnackBarMessenger *>(QString(), Qt::FindDirectChildrenOnly))
            return messenger;
    }
    return nullptr;
}

QWidget *SnackBarMessenger::openModalsOverHost() const
{
    // Needs a live host, which showSnackBar() checks first. Layers inside the host are tried
    // before those beside it.
    QList<ModalHost *> layers = m_host->findChildren<ModalHost *>(QString(), Qt::FindDirectChildrenOnly);
    if (QWidget *parent = m_host->parentWidget())
        layers += parent->findChildren<ModalHost *>(QString(), Qt::FindDirectChildrenOnly);
    for (ModalHost *layer : std::as_const(layers)) {
        if (layer->isVisible() && layer->count() > 0)
            return layer;
    }
    return nullptr;
}

void SnackBarMessenger::place()
{
    // The cast holds because m_current is only ever set to a SnackBarView or null.
    auto *view = static_cast<SnackBarView *>(m_current.data());
    if (!view || !m_host)
        return;
    // The view paints its shadow inside a 4-pixel pad; the box itself keeps the 12-pixel margins.
    const int pad = 4;
    const int width = std::max(0, m_host->width() - 2 * tokens::kSnackBarMargin) + 2 * pad;
    const int height = view->heightForWidth(width) + 2 * pad;
    // With a margin of 12, a host 400 wide gives a view 400 - 24 + 8 = 384 wide at x = 8, so the
    // painted box spans 12 to 388.
    const QRect inHost(tokens::kSnackBarMargin - pad, m_host->height() - tokens::kSnackBarMargin - height + pad, width,
                       height);
    QWidget *parent = view->parentWidget();
    // A modal layer beside the host: the same place, in that layer's coordinates.
    const QPoint offset = parent == m_host ? QPoint()
                                           : m_host->mapTo(m_host->window(), QPoint(0, 0))
                                                 - parent->mapTo(parent->window(), QPoint(0, 0));
    view->setGeometry(inHost.translated(offset));
}

bool SnackBarMessenger::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    if (watched != m_host && event->type() == QEvent::Hide) {
        watched->removeEventFilter(this);
        if (m_current && m_current->parentWidget() == watched) {
            // setParent() hides the widget, hence the show() below. place() has to follow it
            // because it reads the new parent to choose the coordinates. The timer keeps running
            // through the move.
            m_current->setParent(m_host);
            place();
            m_current->show();
            m_current->raise();
        }
    }
    return QObject::eventFilter(watched, event);
}

// The key is created on the first call. Its guarded pointer turns null by itself when the attached
// messenger is destroyed.
SnackBarMessengerKey &appRootScaffoldMessengerKey()
{
    static SnackBarMessengerKey key;
    return key;
}

} // namespace velmora::design
