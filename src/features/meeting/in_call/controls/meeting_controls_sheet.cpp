// The in-meeting controls sheet and its parts: the circular buttons, the bar that holds them, the drag
// handle and the peek bar. The parts are private to this file; the page sees the sheet only.

#include "features/meeting/in_call/controls/meeting_controls_sheet.h"

#include "features/meeting/in_call/chat/meeting_chat_live_panel.h"
#include "features/meeting/in_call/meeting_in_call_text_styles.h"

#include "core/async/time_source.h"
#include "core/navigation/page.h"
#include "design_system/components/im_chrome_app_bottom_nav.h"
#include "design_system/components/app_bottom_nav_bar.h"
#include "design_system/utils/painting.h"
#include "l10n/active_localization.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEasingCurve>
#include <QLinearGradient>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <deque>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// Lays a panel along the bottom of a page that is either a slim strip or a full column of handle,
// chat slot, button bar and navigation. Taps, flings and the countdown change one expanded flag;
// showContent() then swaps the visible child, adds or removes the application-wide event filter
// and starts the height animation. Animation steps write m_height and call place(), which sets the
// geometry. Bar state flows from setBarState() into ControlBar, and taps come back through
// runControl() to the page's callbacks or the chat toggle. Some parts are held as plain QWidget
// pointers and cast back with static_cast, so the constructor must keep creating them with those
// exact types.
const QColor kSheetColor(0xFF1A1A1C);
// QColor built from a QRgb value ignores the alpha byte and is opaque; a translucent shade has to
// set its alpha separately, as the peek bar does.
const QColor kRuleColor(0xFF2C2C2E);
const QColor kRedAccent(0xFFFF5252);
constexpr int kHandleHeight = 28;
constexpr qreal kTopRadius = 16;

// A circular meeting button: a 48-pixel circle with its glyph, an optional count badge at its top
// right and the label below; one tap target with an 8-radius highlight.
class CircleBtn final : public QAbstractButton
{
public:
    static constexpr int kCircle = 48;
    static constexpr int kBadgeRoom = 6; // above the circle and at its right, for the badge

    explicit CircleBtn(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
    }

    void setButton(const MeetingControlButton &button)
    {
        // Compared before the assignment below, since afterwards both labels would be equal and a
        // changed text width would never reach the layout.
        const bool resized = button.label != m_button.label;
        m_button = button;
        // The name follows the control and not the widget: ControlBar reuses its buttons by
        // position, so one widget may be renamed when the list changes.
        setObjectName(meetingControlName(button.control));
        setAccessibleName(button.label);
        setText(button.label);
        if (resized)
            updateGeometry();
        update();
    }
    const MeetingControlButton &button() const { return m_button; }

    QSize sizeHint() const override
    {
        const design::TextStyle style = InCallTextStyles::controlPillLabel();
        const int labelWidth = QFontMetrics(style.font()).horizontalAdvance(m_button.label);
        // A label 30 wide gives max(60, 42) = 60, which leaves 6 pixels on both sides of the
        // circle for the badge; a label 70 wide gives 82. The height is 6 + 48 + 4, the rounded-up
        // text line and 4 below it.
        return QSize(std::max(kCircle + 2 * kBadgeRoom, labelWidth + 12),
                     kBadgeRoom + kCircle + 4 + int(std::ceil(style.lineHeight())) + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(InCallColors::white(isDown() ? 0.12 : 0.06));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        const QRectF circle((width() - kCircle) / 2.0, kBadgeRoom, kCircle, kCircle);
        // Danger wins over active for the fill, while either of them turns the glyph fully white
        // below.
        const QColor fill = m_button.danger ? kRedAccent : m_button.active ? QColor(0xFF2C2C2E) : QColor(0xFF3F3F46);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        const QColor glyph = m_button.danger || m_button.active ? QColor(Qt::white) : InCallColors::white(0.54);
        design::paintIcon(painter, circle, m_button.icon, glyph, 24);

        const design::TextStyle style = InCallTextStyles::controlPillLabel();
        painter.setFont(style.font());
        painter.setPen(style.color);
        // QRectF::bottom() is the true lower edge, here 6 + 48 = 54, so the label starts at 58, in
        // line with the heights summed in sizeHint().
        const QRectF label(0, circle.bottom() + 4, width(), style.lineHeight() + 2);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, m_button.label);

        // The returned text alone decides whether a badge is drawn; an empty one means none.
        const QString badge = design::imUnreadBadgeText(m_button.badgeCount);
        if (!badge.isEmpty())
            paintBadge(painter, circle, badge);
    }

private:
    static void paintBadge(QPainter &painter, const QRectF &circle, const QString &text)
    {
        QFont font = painter.font();
        font.setPixelSize(10);
        font.setBold(true);
        const QFontMetricsF metrics(font);
        const qreal height = std::max<qreal>(16, metrics.height() + 2);
        const qreal width = std::max<qreal>(16, metrics.horizontalAdvance(text) + 10);
        // The right edge is fixed and longer texts grow to the left. On a 60-wide button the
        // circle ends at 54, so a 16-wide badge covers x 44 to 60 and a 28-wide one 32 to 60. The
        // top lies at 6 - 6 + 1 = 1, which leaves room for the outline.
        const QRectF pill(circle.right() + kBadgeRoom - width, circle.top() - kBadgeRoom + 1, width, height);
        // Outlining in the sheet's colour makes the badge look cut out of the circle behind it.
        painter.setPen(QPen(kSheetColor, 1.5));
        painter.setBrush(kRedAccent);
        painter.drawRoundedRect(pill, 10, 10);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pill, Qt::AlignCenter, text);
    }

    // Holds until the first setButton(), which ControlBar calls for each button before its
    // setButtons() returns.
    MeetingControlButton m_button{MeetingControl::mic, design::Icon::mic, {}};
};

// The cue at one end of the row while more buttons lie beyond it: the row fades into the sheet's colour
// under a chevron pointing that way; a tap scrolls the row by most of its width toward them.
class RowEdgeCue final : public QAbstractButton
{
public:
    static constexpr int kWidth = 32;

    RowEdgeCue(Qt::Edge edge, QWidget *parent)
        : QAbstractButton(parent)
        , m_edge(edge)
    {
        setCursor(Qt::PointingHandCursor);
        // Keyboard users don't need the cue: moving the focus along the buttons scrolls the row
        // already.
        setFocusPolicy(Qt::NoFocus);
        setToolTip(l10n::pick(u"更多按钮"_s, u"More buttons"_s));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool right = m_edge == Qt::RightEdge;
        // The gradient runs from the inner side to the outer edge, so for the left cue it starts
        // at x = width() and ends at 0. The same stops then serve both directions.
        QLinearGradient fade(right ? 0 : width(), 0, right ? width() : 0, 0);
        fade.setColorAt(0, design::withAlpha(kSheetColor, 0));
        fade.setColorAt(0.45, design::withAlpha(kSheetColor, 0.92));
        fade.setColorAt(1, kSheetColor);
        painter.fillRect(rect(), fade);
        // The cue is as tall as the bar, but its chevron is centred on the circles: 6 + 24 - 10 =
        // 20 is the top of a 20-pixel glyph whose middle is at 30.
        const QRectF glyph(right ? width() - 22 : 2, (CircleBtn::kBadgeRoom + CircleBtn::kCircle / 2.0) - 10, 20, 20);
        design::paintIcon(painter, glyph, right ? design::Icon::chevronRight : design::Icon::chevronLeft,
                          InCallColors::white(isDown() ? 1.0 : 0.8), 20);
    }

private:
    Qt::Edge m_edge;
};

// The row of circular buttons: centred, held to 720 from a 900-wide bar on, scrolling sideways when
// the buttons need more room than the bar has. Then a mouse wheel turned either way scrolls it, and a
// cue at each end that has more buttons beyond it says so.
class ControlBar final : public QWidget
{
public:
    ControlBar(std::function<void(MeetingControl)> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setObjectName(u"meetingControlBar"_s);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // No platform bar: it would take height from the row; the bar keeps the range, the wheel and
        // the focus scroll it, and a pressed button scrolls fully into view.
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The row is stretched to the viewport while the buttons fit, which gives the stretches
        // space to centre them. Once the buttons' minimum width exceeds the viewport, the row
        // stays wider and a scroll range appears.
        m_scroll->setWidgetResizable(true);
        m_scroll->setStyleSheet(u"background: transparent;"_s);
        // Created without a parent because setWidget() below takes ownership of it.
        m_row = new QWidget;
        m_row->setObjectName(u"meetingControlRow"_s);
        auto *layout = new QHBoxLayout(m_row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        // The two stretches frame the buttons from both sides; setButtons() relies on the second
        // one staying the last item.
        layout->addStretch(1);
        layout->addStretch(1);
        m_scroll->setWidget(m_row);
        m_scroll->viewport()->installEventFilter(this);
        m_row->installEventFilter(this);
        QScrollBar *sideways = m_scroll->horizontalScrollBar();
        for (const Qt::Edge edge : {Qt::LeftEdge, Qt::RightEdge}) {
            auto *cue = new RowEdgeCue(edge, this);
            cue->setObjectName(edge == Qt::LeftEdge ? u"meetingControlRowMoreLeft"_s : u"meetingControlRowMoreRight"_s);
            const int direction = edge == Qt::LeftEdge ? -1 : 1;
            connect(cue, &QAbstractButton::clicked, this, [sideways, direction] {
                // Moves by three quarters of the visible width, for example 540 of 720, so some of
                // the buttons seen before stay in view. setValue() clamps the result to the range
                // at both ends.
                sideways->setValue(sideways->value() + direction * sideways->pageStep() * 3 / 4);
            });
            (edge == Qt::LeftEdge ? m_leftCue : m_rightCue) = cue;
        }
        connect(sideways, &QScrollBar::valueChanged, this, [this] { showCues(); });
        // The range can change while the value does not: a narrowed bar may go from a maximum of 0
        // to 200 with the value still 0, and the right cue must then appear.
        connect(sideways, &QScrollBar::rangeChanged, this, [this] { showCues(); });
    }

    void setButtons(const QList<MeetingControlButton> &buttons)
    {
        // Existing widgets are kept and refilled by position, and only the difference in count is
        // created or deleted from the end. A button that stays therefore keeps its keyboard focus
        // across state updates.
        auto *layout = static_cast<QHBoxLayout *>(m_row->layout());
        while (m_buttons.size() > buttons.size())
            delete m_buttons.takeLast();
        while (m_buttons.size() < buttons.size()) {
            auto *button = new CircleBtn(m_row);
            button->installEventFilter(this); // a wheel over a button scrolls the row
            // Inserts before the trailing stretch: with no buttons the layout counts 2 items, so
            // the first goes to index 1, between the stretches.
            layout->insertWidget(layout->count() - 1, button);
            // The margin equals the cue's width, so a button half hidden under a cue comes out
            // from beneath it when pressed.
            connect(button, &QAbstractButton::pressed, m_scroll,
                    [this, button] { m_scroll->ensureWidgetVisible(button, RowEdgeCue::kWidth, 0); });
            // The control is read at the click and not captured, because a later setButtons() may
            // have given this widget another one.
            connect(button, &QAbstractButton::clicked, this, [this, button] {
                if (m_onTap)
                    m_onTap(button->button().control);
            });
            m_buttons.append(button);
        }
        for (qsizetype i = 0; i < buttons.size(); ++i)
            m_buttons[i]->setButton(buttons[i]);
        m_row->adjustSize();
        // The layout around the bar has to ask for the size again, as longer labels or other
        // buttons may change the row's minimum height.
        updateGeometry();
        place();
    }
    const QList<CircleBtn *> &buttons() const { return m_buttons; }

    // Asks for no width, so the page can be narrower than the buttons and the scroll area takes up
    // the difference; only the height comes from the row.
    QSize sizeHint() const override { return QSize(0, m_row->layout()->minimumSize().height()); }
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    // A mouse wheel turned over the row, its gaps or any of its buttons (watched one by one: a button
    // does not pass a wheel on reliably) scrolls it sideways, whichever way the wheel turns.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel) {
            const auto *wheel = static_cast<QWheelEvent *>(event);
            QScrollBar *bar = m_scroll->horizontalScrollBar();
            const QPoint pixels = wheel->pixelDelta();
            const QPoint angle = wheel->angleDelta();
            // Exact pixel deltas are preferred where the device reports them. Otherwise the angle
            // is scaled: one notch of 120 gives 120 / 40 = 3 single steps. On either path the axis
            // with the larger movement wins, and a tie takes the vertical one.
            const int step = !pixels.isNull() ? (std::abs(pixels.x()) > std::abs(pixels.y()) ? pixels.x() : pixels.y())
                                              : (std::abs(angle.x()) > std::abs(angle.y()) ? angle.x() : angle.y())
                                                    * bar->singleStep() / 40;
            // With nothing to scroll the event goes on its normal way. With a range it is consumed
            // even at the row's end, where setValue() no longer moves anything.
            if (step != 0 && bar->maximum() > 0) {
                bar->setValue(bar->value() - step);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void place()
    {
        // In a bar 1000 wide the row takes 720, so it starts at 140 and the right cue at 140 + 720
        // - 32 = 828. The cues lie over the row's ends and take no width from it.
        const int rowWidth = meetingControlRowWidth(width());
        const int left = (width() - rowWidth) / 2;
        m_scroll->setGeometry(left, 0, rowWidth, height());
        m_leftCue->setGeometry(left, 0, RowEdgeCue::kWidth, height());
        m_rightCue->setGeometry(left + rowWidth - RowEdgeCue::kWidth, 0, RowEdgeCue::kWidth, height());
        showCues();
    }
    void showCues()
    {
        const QScrollBar *bar = m_scroll->horizontalScrollBar();
        // Both comparisons are strict, so a row that fits, with minimum, value and maximum all
        // equal, shows neither cue.
        m_leftCue->setVisible(bar->value() > bar->minimum());
        m_rightCue->setVisible(bar->value() < bar->maximum());
        m_leftCue->raise();
        m_rightCue->raise();
    }

    std::function<void(MeetingControl)> m_onTap;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    QList<CircleBtn *> m_buttons;
    RowEdgeCue *m_leftCue = nullptr;
    RowEdgeCue *m_rightCue = nullptr;
};

// A strip of the sheet's colour under a 1-pixel rule, around one child with the given insets.
class RuledPanel final : public QWidget
{
public:
    explicit RuledPanel(QWidget *parent)
        : QWidget(parent)
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setSpacing(0);
    }
    // The owner sets the insets here. A top inset of at least 1 is needed, or the child covers the
    // rule painted in the first pixel row.
    QVBoxLayout *column() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kSheetColor);
        painter.fillRect(QRect(0, 0, width(), 1), kRuleColor);
    }

private:
    QVBoxLayout *m_layout;
};

// The grip above the sheet's content. A vertical drag that ends moving down faster than the fling
// speed calls the collapse; slower drags do nothing. The speed is taken over the last 100 ms.
class DragHandle final : public QWidget
{
public:
    DragHandle(std::function<void()> onFlingDown, QWidget *parent)
        : QWidget(parent)
        , m_onFlingDown(std::move(onFlingDown))
    {
        setObjectName(u"meetingControlsHandle"_s);
        setFixedHeight(kHandleHeight);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(InCallColors::white(0.38));
        painter.drawRoundedRect(QRectF((width() - 40) / 2.0, (height() - 4) / 2.0, 40, 4), 2, 2);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // A new press must not inherit samples from an earlier gesture, which would stretch the
        // time span and falsify the speed.
        m_samples.clear();
        sample(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override { sample(event); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        sample(event);
        const qreal velocity = verticalVelocity();
        // The samples are spent before the callback runs, so the gesture is finished when the
        // sheet starts to change.
        m_samples.clear();
        if (velocity > MeetingControlsSheet::kFlingVelocity && m_onFlingDown)
            m_onFlingDown();
    }

private:
    void sample(const QMouseEvent *event)
    {
        // Global coordinates keep the measure steady while the sheet, and the handle with it,
        // moves under the pointer; local ones would mix in that motion.
        m_samples.push_back({qint64(event->timestamp()), event->globalPosition().y()});
        // Drops the oldest samples beyond 100 ms but keeps two, so a speed can still be worked out
        // after a pause. Samples at 0, 60 and 120 ms become 60 and 120, as 120 - 0 is over the
        // limit.
        while (m_samples.size() > 2 && m_samples.back().first - m_samples.front().first > 100)
            m_samples.pop_front();
    }
    // Pixels per second, downward positive.
    qreal verticalVelocity() const
    {
        if (m_samples.size() < 2)
            return 0;
        const qint64 span = m_samples.back().first - m_samples.front().first;
        // Events may carry the same timestamp, and dividing by that span would fail; such a
        // gesture counts as not moving.
        if (span <= 0)
            return 0;
        // 15 pixels down in 60 ms give 250 px/s and collapse the sheet; 12 pixels give exactly
        // 200, which is not enough because the release handler asks for more. An upward drag is
        // negative and never qualifies.
        return (m_samples.back().second - m_samples.front().second) * 1000.0 / qreal(span);
    }

    std::function<void()> m_onFlingDown;
    std::deque<std::pair<qint64, qreal>> m_samples;
};

// The collapsed sheet's slim strip: a tap expands it, and so does one move of a drag that goes up by
// more than the swipe step at once.
class MeetingControlsPeekBar final : public QWidget
{
public:
    MeetingControlsPeekBar(std::function<void()> onExpand, QWidget *parent)
        : QWidget(parent)
        , m_onExpand(std::move(onExpand))
    {
        setObjectName(u"meetingControlsPeekBar"_s);
        setFixedHeight(MeetingControlsSheet::kPeekHeight);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = kSheetColor;
        fill.setAlphaF(0.94);
        painter.fillPath(design::topRoundedRectPath(QRectF(rect()), kTopRadius), fill);
        design::TextStyle style = InCallTextStyles::controlPillLabel().withColor(InCallColors::white(0.55))
                                      .withLetterSpacing(0.3);
        const QString text = u"上滑或点击展开操作区"_s;
        const QFont font = style.font();
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
        // Icon, gap and text are centred as one group, and the 30 added below to reach the text is
        // the same 22 + 8.
        const qreal rowWidth = 22 + 8 + textWidth;
        const qreal left = (width() - rowWidth) / 2.0;
        design::paintIcon(painter, QRectF(left, (height() - 22) / 2.0, 22, 22), design::Icon::keyboardArrowUp,
                          InCallColors::white(0.45), 22);
        painter.setFont(font);
        painter.setPen(style.color);
        painter.drawText(QRectF(left + 30, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressY = event->position().y();
        m_lastY = m_pressY;
        m_dragged = false;
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const qreal y = event->position().y();
        const qreal step = m_lastY - y;
        m_lastY = y;
        // The distance from the press only decides whether the release still counts as a tap; the
        // step from the previous move decides about expanding. From y 30 to 26 to 21 the steps are
        // 4 and 5, so nothing expands, yet the total of 9 cancels the tap. A single move from 30
        // to 20 expands.
        if (std::abs(y - m_pressY) > MeetingControlsSheet::kPeekSwipeStep)
            m_dragged = true;
        if (step > MeetingControlsSheet::kPeekSwipeStep) {
            m_dragged = true;
            // If a later move calls this again, the sheet finds itself expanded and only restarts
            // its countdown.
            expand();
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Releasing outside the strip abandons the tap.
        if (!m_dragged && rect().contains(event->position().toPoint()))
            expand();
    }

private:
    void expand()
    {
        if (m_onExpand)
            m_onExpand();
    }

    std::function<void()> m_onExpand;
    qreal m_pressY = 0;
    qreal m_lastY = 0;
    bool m_dragged = false;
};

} // namespace

MeetingControlsSheet::MeetingControlsSheet(state::ProviderContainer &container, MeetingControlsSheetArgs args,
                                           QWidget *page)
    : QWidget(page)
    , m_container(container)
    , m_args(std::move(args))
{
    setObjectName(u"meetingControlsSheet"_s);

    m_expandedContent = new QWidget(this);
    m_expandedContent->setObjectName(u"meetingControlsExpanded"_s);
    auto *column = new QVBoxLayout(m_expandedContent);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DragHandle([this] { _collapseMeetingControlsSheet(); }, m_expandedContent));
    auto *chatSlot = new RuledPanel(m_expandedContent);
    chatSlot->setObjectName(u"meetingControlsChatSlot"_s);
    chatSlot->column()->setContentsMargins(0, 1, 0, 0);
    m_chatSlot = chatSlot;
    column->addWidget(m_chatSlot);
    column->addSpacing(8);
    auto *barPanel = new RuledPanel(m_expandedContent);
    m_barPanel = barPanel;
    // The bar is given the panel as parent, so its callback into this sheet cannot outlive the
    // sheet.
    m_bar = new ControlBar([this](MeetingControl control) { runControl(control); }, barPanel);
    barPanel->column()->addWidget(m_bar);
    column->addWidget(m_barPanel);
    m_nav = new design::ImChromeAppBottomNav(
        [this](int index) {
            if (m_args.onMainNavSelected)
                m_args.onMainNavSelected(index);
        },
        design::AppBottomNavBar::kImIndex, 0, m_expandedContent);
    m_nav->setObjectName(u"meetingControlsNav"_s);
    column->addWidget(m_nav);

    m_peek = new MeetingControlsPeekBar([this] { _expandMeetingControlsSheet(); }, this);

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_height = value.toInt();
        place();
    });

    // Fills the bar with the default state's buttons before the page sends its first one. Nothing
    // is animated here because the sheet is still collapsed.
    setBarState(m_state);
    showContent();
    // showContent() has just started an animation from height 0. Stopping it and setting the
    // height directly makes the sheet appear at its peek height at once.
    m_animation->stop();
    m_height = targetHeight();
    // The page's own filter stays for the sheet's whole life and brings its resizes; the
    // application-wide one is there only while the sheet is expanded.
    page->installEventFilter(this);
    place();
    raise();
}

MeetingControlsSheet::~MeetingControlsSheet()
{
    if (m_watchingPointer)
        qApp->removeEventFilter(this);
}

void MeetingControlsSheet::setBarState(const MeetingControlBarState &state)
{
    m_state = state;
    // Whatever the caller passed for the chat panel is replaced by the sheet's own flag.
    // setChatPanelOpen() uses this by passing m_state back in to refresh the chat button.
    m_state.chatPanelOpen = _chatPanelOpen;
    static_cast<ControlBar *>(m_bar)->setButtons(meetingControlButtons(m_state));
    // The collapsed height does not depend on the bar, and expanding measures it anew in
    // showContent().
    if (_controlsSheetExpanded)
        animateToTarget();
}

void MeetingControlsSheet::setChatMutedByHost(bool muted)
{
    // Remembered even without a panel, since each opening creates a new one that must start with
    // the current value.
    m_chatMuted = muted;
    if (m_chat)
        m_chat->setChatMuted(muted);
}

void MeetingControlsSheet::openChatPanel()
{
    // The panel opens first so that the expansion already sees the flag and stops the countdown
    // instead of starting it.
    setChatPanelOpen(true);
    _expandMeetingControlsSheet();
}

void MeetingControlsSheet::_expandMeetingControlsSheet()
{
    if (!navigation::pageOfWidgetIsOpen(this))
        return;
    if (!_controlsSheetExpanded) {
        _controlsSheetExpanded = true;
        showContent();
    }
    // Runs for a sheet that was already expanded too, so asking again gives it the full time once
    // more.
    _bumpMeetingControlsHideTimer();
}

void MeetingControlsSheet::_collapseMeetingControlsSheet()
{
    // Destroys the countdown even if the checks below return early; the next bump creates a new
    // timer.
    _controlsHideTimer.reset();
    if (!navigation::pageOfWidgetIsOpen(this) || !_controlsSheetExpanded)
        return;
    _controlsSheetExpanded = false;
    showContent();
}

void MeetingControlsSheet::_bumpMeetingControlsHideTimer()
{
    if (_chatPanelOpen) {
        _controlsHideTimer.reset();
        return;
    }
    if (!_controlsHideTimer) {
        _controlsHideTimer = async::timeSource().createTimer();
        _controlsHideTimer->setSingleShot(true);
        connect(_controlsHideTimer.get(), &async::Timer::timeout, this, [this] {
            if (!navigation::pageOfWidgetIsOpen(this) || !_controlsSheetExpanded)
                return;
            // Repeats the collapse by hand because _collapseMeetingControlsSheet() resets the
            // timer, which would destroy it in the middle of its own timeout signal.
            _controlsSheetExpanded = false;
            showContent();
        });
    }
    _controlsHideTimer->start(kAutoCollapse); // a running countdown starts again from the full time
}

void MeetingControlsSheet::toggleChatPanel()
{
    const bool open = !_chatPanelOpen;
    setChatPanelOpen(open);
    if (open)
        _expandMeetingControlsSheet();
    else
        _bumpMeetingControlsHideTimer();
}

void MeetingControlsSheet::setChatPanelOpen(bool open)
{
    if (open == _chatPanelOpen)
        return;
    // Set before everything below: setBarState() copies the flag into the bar, and a second call
    // with the same value returns above.
    _chatPanelOpen = open;
    auto *slot = static_cast<RuledPanel *>(m_chatSlot);
    if (open) {
        m_chat = new MeetingChatLivePanel(m_container, {.roomId = m_args.roomId},
                                          m_chatSlot);
        m_chat->setChatMuted(m_chatMuted);
        connect(m_chat, &MeetingChatLivePanel::closeRequested, this, [this] {
            setChatPanelOpen(false);
            _bumpMeetingControlsHideTimer();
        });
        slot->column()->addWidget(m_chat);
    } else if (m_chat) {
        // The close request comes from the panel itself, so it cannot be deleted on the spot. It
        // is hidden now, deleted from the event loop later, and m_chat is cleared at once so that
        // no other method touches it.
        m_chat->hide();
        m_chat->deleteLater();
        m_chat = nullptr;
    }
    // A hidden slot takes no room in the column, so its visibility must be settled before the
    // target height is measured below.
    m_chatSlot->setVisible(open);
    setBarState(m_state);
    if (m_args.onChatPanelOpenChanged)
        m_args.onChatPanelOpenChanged(open);
    // setBarState() skips this while the sheet is collapsed; the call here also sizes a panel
    // opened in that state.
    animateToTarget();
}

void MeetingControlsSheet::runControl(MeetingControl control)
{
    const MeetingControlActions &a = m_args.actions;
    const auto run = [](const std::function<void()> &action) {
        if (action)
            action();
    };
    switch (control) {
    case MeetingControl::mic:
        return runSwitch(a.mic);
    case MeetingControl::video:
        return runSwitch(a.video);
    case MeetingControl::speaker:
        return runSwitch(a.speaker);
    case MeetingControl::chat:
        // Chat never reaches the page as an action; the page hears of it through
        // onChatPanelOpenChanged.
        return toggleChatPanel();
    case MeetingControl::share:
        return run(a.share);
    case MeetingControl::members:
        return run(a.members);
    case MeetingControl::invite:
        return run(a.invite);
    case MeetingControl::more:
        return run(a.more);
    case MeetingControl::leave:
        return run(a.leave);
    }
}

// The switches restart the collapse countdown after they ran.
void MeetingControlsSheet::runSwitch(const std::function<void()> &action)
{
    if (action)
        action();
    // Also covers a switch worked from the keyboard, which sends no pointer press for the event
    // filter to notice.
    _bumpMeetingControlsHideTimer();
}

void MeetingControlsSheet::showContent()
{
    m_expandedContent->setVisible(_controlsSheetExpanded);
    m_peek->setVisible(!_controlsSheetExpanded);
    m_chatSlot->setVisible(_chatPanelOpen);
    // While expanded the sheet watches every pointer going down on its page.
    if (_controlsSheetExpanded != m_watchingPointer) {
        // The flag mirrors whether the filter is installed, so it is added and removed once per
        // change, and the destructor knows if one is left.
        m_watchingPointer = _controlsSheetExpanded;
        if (m_watchingPointer)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
    animateToTarget();
}

int MeetingControlsSheet::chatPanelHeight() const
{
    const int screen = parentWidget() ? parentWidget()->height() : 0;
    // A page 800 high gives 256; one of 500 gives 160, raised to 200; one of 1100 gives 352, cut
    // to 320.
    return std::clamp(int(screen * 0.32), 200, 320);
}

bool MeetingControlsSheet::wide() const
{
    return parentWidget() && parentWidget()->width() >= 900;
}

int MeetingControlsSheet::targetHeight() const
{
    return _controlsSheetExpanded ? m_expandedContent->layout()->sizeHint().height() : kPeekHeight;
}

// The parts whose size follows the page's: the bar's side insets and the chat panel's height.
void MeetingControlsSheet::sizeParts()
{
    const int side = wide() ? 24 : 12;
    static_cast<RuledPanel *>(m_barPanel)->column()->setContentsMargins(side, 12, side, 8);
    // One pixel less than the slot's height, because the rule above the panel takes the first one.
    if (m_chat)
        m_chat->setFixedHeight(chatPanelHeight() - 1);
}

void MeetingControlsSheet::animateToTarget()
{
    // The chat panel's fixed height feeds into the column's size hint, so the parts are sized
    // before the target is read.
    sizeParts();
    const int target = targetHeight();
    if (target == m_height && m_animation->state() != QAbstractAnimation::Running) {
        // The height is right already, but the page's width or the visible child may have changed.
        place();
        return;
    }
    // Already on its way there; starting again would stretch the movement with every state update
    // that arrives meanwhile.
    if (m_animation->state() == QAbstractAnimation::Running && m_animation->endValue().toInt() == target)
        return;
    m_animation->stop();
    // Starts from the height now on screen, so a change of direction does not jump: a sheet caught
    // at 180 while growing to 300 runs from 180 down to 40.
    m_animation->setStartValue(m_height);
    m_animation->setEndValue(target);
    m_animation->start();
}

// Spans the page's width at its bottom edge, m_height high; the content keeps its full height and
// stands on the sheet's bottom, so a growing sheet uncovers it from the bottom up.
void MeetingControlsSheet::place()
{
    QWidget *page = parentWidget();
    if (!page)
        return;
    setGeometry(0, page->height() - m_height, page->width(), m_height);
    QWidget *content = _controlsSheetExpanded ? m_expandedContent : m_peek;
    const int contentHeight = targetHeight();
    // With a height of 100 on the way to 300 the content sits at y = 100 - 300 = -200 and the
    // sheet clips all but its lowest 100 pixels. While collapsing, the peek bar is the content: at
    // height 180 it stands at 140.
    content->setGeometry(0, m_height - contentHeight, width(), contentHeight);
    raise();
}

bool MeetingControlsSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        sizeParts();
        // A resize is followed at once, without animation. If one is running, its next step sets
        // the height, and only the position and width are adapted here.
        if (m_animation->state() != QAbstractAnimation::Running)
            m_height = targetHeight();
        place();
        return false;
    }
    // The application-wide filter also sees objects that are not widgets, such as windows, so the
    // type is checked before the cast.
    if (m_watchingPointer && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        const QEvent::Type type = event->type();
        // A press anywhere on the page; with a mouse, also a pointer moving over the sheet itself (the
        // application's filters see those moves whether or not the widget tracks the mouse).
        const bool touch = ((type == QEvent::MouseButtonPress || type == QEvent::TouchBegin) && parentWidget()
                            && (widget == parentWidget() || parentWidget()->isAncestorOf(widget)))
                           || (type == QEvent::MouseMove && (widget == this || isAncestorOf(widget)));
        if (touch)
            _bumpMeetingControlsHideTimer();
    }
    // Nothing is consumed: the press that restarts the countdown still reaches the button or page
    // under it.
    return false;
}

void MeetingControlsSheet::paintEvent(QPaintEvent *)
{
    // The peek bar paints its own slightly translucent background, and an opaque fill behind it
    // would hide the page that should show through.
    if (!_controlsSheetExpanded)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(design::topRoundedRectPath(QRectF(rect()), kTopRadius), kSheetColor);
}

} // namespace velmora::meeting
