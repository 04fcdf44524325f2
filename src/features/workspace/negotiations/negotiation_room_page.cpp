/*
 * Runs a chat page whose messages live in m_messages: the constructor seeds four samples, and the
 * composer and the pickers add more. All of them pass through _appendMessage(), which stores the
 * message and inserts its row at the matching place, so one index names both. The constructor has
 * to build the bottom bar and the frame before it seeds messages or refreshes the composer,
 * because those steps use their widgets. m_voiceInput and m_plusPanel hold the bottom bar's state.
 * The picker and action sheet coroutines check a guard after waiting, since the page may be gone
 * by then.
 */
#include "features/workspace/negotiations/negotiation_room_page.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/decorated_box.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/long_press.h"
#include "design_system/utils/painting.h"
#include "features/workspace/application/negotiation_pickers.h"
#include "features/workspace/kit/fixed_format.h"
#include "features/workspace/kit/pill.h"
#include "features/workspace/negotiations/negotiation_locations.h"
#include "l10n/active_localization.h"
#include "screen_kit/action_sheet.h"
#include "screen_kit/deferral.h"
#include "screen_kit/push_location.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTime>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <optional>

using namespace Qt::StringLiterals;

namespace velmora::workspace {

// Selects the layout in _messageContent() and, with it, which optional fields of a message are
// shown.
enum class MsgType { text, image, file };

// Filled by position at the call sites, so the field order matters: `text` and `fileName` have the
// same type, and swapping them would still compile. The strings are stored already translated and
// keep the language they were added in.
struct NegotiationRoomPage::ChatMessage
{
    MsgType kind = MsgType::text;
    bool mine = false;
    QString time;
    // The body of a text message or the caption of an image; unset for files.
    std::optional<QString> text;
    // Set for images and files. It also stands in for `text` when that is unset, both as an
    // image's caption and for copying.
    std::optional<QString> fileName;
    // The second line of a file bubble, such as "PDF · 2.3 MB".
    std::optional<QString> fileMeta;
    QString status;
};

// The key chooses the branch in _onTapPlusAction() and names the cell, so it stays the same in
// both languages; the label is what the user reads.
struct NegotiationRoomPage::PlusAction
{
    QString key;
    design::Icon glyph;
    TextPair label;
};

namespace {

constexpr int kBubbleMaxWidth = 280;
// Holds three rows of cells: margins of 12 above and below and two gaps of 12 leave 232 - 48 =
// 184, about 61 for each row.
constexpr int kPlusPanelHeight = 232;
// Also sets the indent of the typing line, so the two stay aligned when the size changes.
constexpr int kAvatarSize = 36;

const TextPair kSoon{u"功能开发中（演示）"_s, u"Feature coming soon (demo)"_s};
const TextPair kSent{u"已发送"_s, u"Sent"_s};

QColor accent() { return QColor::fromRgba(design::tokens::kBrandBlue); }
QColor grey() { return QColor::fromRgba(design::tokens::kCaption); }
QColor paleGrey() { return QColor(0xFFF1F3F6); }

// Installs the row as the owner's layout, so widgets added to it become the owner's children. The
// owner must not have a layout yet. Margins are cleared because Qt otherwise takes them from the
// style.
QHBoxLayout *bareRow(QWidget *owner, int spacing)
{
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

QVBoxLayout *bareColumn(QWidget *owner, int spacing)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// A round avatar at the bottom of a message row: the partner's office on grey, mine in the accent.
QWidget *avatar(bool mine)
{
    auto *view = new design::IconView(mine ? design::Icon::person : design::Icon::business,
                                      mine ? QColor(Qt::white) : grey(), 20);
    view->setBackground(mine ? accent() : paleGrey(), kAvatarSize, -1);
    return view;
}

// Runs `react` after every event of `type` on the watched object (its focus, its resizing).
class EventWatcher : public QObject
{
public:
    // The watched object becomes the parent and deletes the watcher with itself, which is why
    // callers can create one with a bare `new` and keep no pointer.
    EventWatcher(QObject *watched, QEvent::Type type, std::function<void()> react)
        : QObject(watched)
        , m_type(type)
        , m_react(std::move(react))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter runs before the watched object handles the event itself. Passing on the base
        // result, which is false, lets the event continue to its target.
        if (event->type() == m_type)
            m_react();
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_react;
};

} // namespace

// An empty `startOptions` is accepted: _openMeeting() then returns without asking anything. The id
// goes into the title, the summary location and the topic of a linked meeting; the seeded messages
// do not depend on it.
NegotiationRoomPage::NegotiationRoomPage(state::ProviderContainer &container, QString negotiationId,
                                         meeting::MeetingStartOptionsOpener startOptions, QWidget *parent)
    : WorkspacePage(container, parent)
    , m_container(container)
    , m_negotiationId(std::move(negotiationId))
    , m_startOptions(std::move(startOptions))
    , m_pickers(container.read(negotiationPickersProvider))
{
    setObjectName(u"NegotiationRoomPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    const design::TextStyle small = theme.text.labelSmall.withColor(grey());

    auto *strip = new QWidget;
    // A plain QWidget does not paint its palette's Window colour by itself; without this the grey
    // set below would not show.
    strip->setAutoFillBackground(true);
    QPalette stripPalette = strip->palette();
    stripPalette.setColor(QPalette::Window, paleGrey());
    strip->setPalette(stripPalette);
    auto *stripRow = bareRow(strip, 6);
    stripRow->setContentsMargins(16, 6, 16, 6);
    stripRow->addStretch(1);
    stripRow->addWidget(new design::IconView(design::Icon::lock, grey(), 14));
    stripRow->addWidget(texts().label({u"端到端加密会话"_s, u"End-to-end encrypted session"_s}, small));
    stripRow->addStretch(1);

    // buildBottomBar() runs inside this call and creates the composer, the voice toggle, the hold
    // button and Send, which refreshComposer() below uses without null checks.
    const PageFrame frame = setUpFrame({.titleWidget = buildTitle(),
                                        .leading = PageFrameArgs::Leading::back,
                                        .actions = buildActions(),
                                        .raisedBar = true,
                                        .pinned = strip,
                                        .margins = {12, 12, 12, 12},
                                        .spacing = 14,
                                        .bottomBar = buildBottomBar()});
    frame.topBar->setObjectName(u"negotiationTopBar"_s);
    m_rows = frame.column;
    const TextPair today{u"今天"_s, u"Today"_s};
    auto *divider = new Pill(today.text(), {.text = grey(), .background = paleGrey(), .weight = 500,
                                            .padding = QMargins(10, 3, 10, 3)});
    // The pill holds a plain string, so the binding sets it again in the current language;
    // QPointer covers the case that the pill is already gone.
    texts().bind([divider = QPointer(divider), today] {
        if (divider)
            divider->setText(today.text());
    });
    // Must stay the first item of the column, because _appendMessage() counts its insert positions
    // from it.
    m_rows->addWidget(divider, 0, Qt::AlignHCenter);
    // Indented to line up with the partner's bubbles.
    auto *typingLine = new QWidget;
    auto *typingRow = bareRow(typingLine, 0);
    // 36 for the avatar plus 8 for the spacing of a message row puts the text 44 from the left.
    typingRow->setContentsMargins(kAvatarSize + 8, 0, 0, 0);
    design::StyledLabel *typing = texts().label({u"正在输入…"_s, u"Typing…"_s}, small);
    typing->setObjectName(u"negotiationTyping"_s);
    typingRow->addWidget(typing);
    typingRow->addStretch(1);
    m_rows->addWidget(typingLine);
    // Rows are inserted above the typing line, so after seeding the column holds the divider, four
    // rows, the typing line and this stretch, which keeps a short conversation at the top.
    m_rows->addStretch(1);
    m_list = frame.scroll;
    m_list->setObjectName(u"negotiationMessages"_s);
    // Needs m_rows and m_list, which were set just above: each seeded message inserts a row and
    // schedules a scroll.
    seedOnce();
    // Applies the starting state: the hold button is hidden, and so is Send while the draft is
    // empty.
    refreshComposer();
}

// Defined here because destroying m_messages needs the complete ChatMessage, which is defined in
// this source file.
NegotiationRoomPage::~NegotiationRoomPage() = default;

int NegotiationRoomPage::messageCount() const
{
    return int(m_messages.size());
}

QList<QWidget *> NegotiationRoomPage::buildActions()
{
    const QColor ink = QColor::fromRgba(design::tokens::kInk);

    auto *video = new design::IconButton(design::Icon::videocam, ink);
    video->setObjectName(u"negotiationVideoCall"_s);
    texts().bind([video = QPointer(video)] {
        if (video)
            video->setToolTip(TextPair(u"视频通话"_s, u"Video call"_s).text());
    });
    // A click handler cannot await, so the coroutine is handed over and the handler returns to the
    // event loop while the meeting is being arranged.
    connect(video, &QAbstractButton::clicked, this,
            [this] { async::fireAndForget(_openMeeting(meeting::MeetingCallMode::video), "negotiation"); });
    auto *more = new design::IconButton(design::Icon::moreVert, ink);
    more->setObjectName(u"negotiationMore"_s);
    connect(more, &QAbstractButton::clicked, this, [this] { notice(kSoon); });
    auto *summary = new design::ThemeButton(design::ButtonVariant::text, QString());
    summary->setObjectName(u"negotiationSummary"_s);
    texts().bind(summary, {u"纪要"_s, u"Summary"_s});
    // The location is built at the click and encodes the id: "demo-1" leads to
    // "/negotiations/demo-1/summary".
    connect(summary, &QAbstractButton::clicked, this,
            [this] { kit::pushLocation(this, negotiationSummaryLocation(m_negotiationId)); });
    return {video, more, summary};
}

QWidget *NegotiationRoomPage::buildTitle()
{
    const design::AppTheme &theme = design::currentTheme();
    const QColor ink = QColor::fromRgba(design::tokens::kInk);
    auto *title = new QWidget;
    auto *column = bareColumn(title, 0);
    design::StyledLabel *name = texts().label({u"协商 "_s + m_negotiationId, u"Negotiation "_s + m_negotiationId},
                                              theme.text.titleMedium.withWeight(600).withColor(ink));
    name->setObjectName(u"negotiationTitle"_s);
    // Keeps a long id from making the bar taller.
    name->setMaxLines(1);
    column->addWidget(name);
    column->addWidget(texts().label({u"在线"_s, u"Online"_s}, theme.text.labelSmall.withColor(grey())));
    return title;
}

// Stacks the chips, the composer row and the plus panel. It sets the members that setVoiceInput(),
// setPlusPanel() and refreshComposer() use unchecked, so it has to run before any of them.
QWidget *NegotiationRoomPage::buildBottomBar()
{
    const design::AppTheme &theme = design::currentTheme();
    auto *bottom = new QWidget;
    bottom->setObjectName(u"negotiationBottomBar"_s);
    bottom->setAutoFillBackground(true);
    QPalette palette = bottom->palette();
    palette.setColor(QPalette::Window, theme.colors.surface);
    bottom->setPalette(palette);
    auto *column = bareColumn(bottom, 0);

    // The quick actions: one row of chips that scrolls sideways.
    const TextPair quick[] = {{u"发合同"_s, u"Send contract"_s},
                              {u"发证据"_s, u"Share evidence"_s},
                              {u"约通话"_s, u"Schedule call"_s},
                              {u"模板短语"_s, u"Use template"_s}};
    auto *chips = new QWidget;
    auto *chipRow = bareRow(chips, 8);
    chipRow->setContentsMargins(12, 6, 12, 6);
    // The bound is the length of `quick`; an added chip needs it raised as well.
    for (int i = 0; i < 4; ++i) {
        auto *chip = new design::ThemeButton(design::ButtonVariant::outlined, QString());
        chip->setObjectName(u"negotiationQuick:%1"_s.arg(i));
        chip->setLeadingIcon(design::Icon::bolt);
        texts().bind(chip, quick[i]);
        connect(chip, &QAbstractButton::clicked, this, [this] { notice(kSoon); });
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    auto *chipScroll = new QScrollArea;
    chipScroll->setObjectName(u"negotiationQuickActions"_s);
    chipScroll->setFrameShape(QFrame::NoFrame);
    // Lets the chips widget fill a wide window, while its minimum size still makes it wider than a
    // narrow one, and then it scrolls.
    chipScroll->setWidgetResizable(true);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->viewport()->setAutoFillBackground(false);
    chipScroll->setWidget(chips);
    // Has to follow setWidget(), which turns on background filling for the widget it takes; set
    // earlier, this would be undone.
    chips->setAutoFillBackground(false);
    // Measured once the chips are in the row, since before that the hint would cover little more
    // than the margins. With the scroll bars off, no extra height is needed for them.
    chipScroll->setFixedHeight(chips->sizeHint().height());
    column->addWidget(chipScroll);

    // The composer row.
    auto *composerRow = new QWidget;
    auto *row = bareRow(composerRow, 4);
    row->setContentsMargins(8, 4, 8, 8);
    const QColor ink = QColor::fromRgba(design::tokens::kInk);
    auto *voice = new design::IconButton(design::Icon::mic, ink);
    voice->setObjectName(u"negotiationVoiceToggle"_s);
    connect(voice, &QAbstractButton::clicked, this, [this] { setVoiceInput(!m_voiceInput); });
    m_voiceToggle = voice;
    // Bottom alignment keeps the buttons at the lower edge of the row when the composer beside
    // them is taller.
    row->addWidget(voice, 0, Qt::AlignBottom);

    const TextPair hint{u"输入安全消息…"_s, u"Type a secure message…"_s};
    m_composer = new design::TextArea(hint.text(), 1, 4);
    m_composer->setObjectName(u"negotiationComposer"_s);
    texts().bind([composer = QPointer(m_composer), hint] {
        if (composer)
            composer->editor()->setPlaceholderText(hint.text());
    });
    // Fires for changes made by code too, so clearing the editor after sending also hides Send
    // again.
    connect(m_composer->editor(), &QPlainTextEdit::textChanged, this, &NegotiationRoomPage::refreshComposer);
    // Entering the editor closes the plus panel. This depends on a real change of focus: a tap in
    // an editor that already has the focus raises no FocusIn.
    new EventWatcher(m_composer->editor(), QEvent::FocusIn, [this] {
        if (m_plusPanel)
            setPlusPanel(false);
    });
    row->addWidget(m_composer, 1);

    auto *hold = new design::ThemeButton(design::ButtonVariant::outlined, QString());
    hold->setObjectName(u"negotiationHoldToTalk"_s);
    // The button takes the composer's place in voice mode, and just one of the two is visible at a
    // time, so it has to expand to fill the same space.
    hold->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    texts().bind(hold, {u"按住说话"_s, u"Hold to talk"_s});
    // Reacts to the press and not to a completed click, so the notice appears while the button is
    // still held down.
    connect(hold, &QAbstractButton::pressed, this, [this] { notice(kSoon); });
    m_holdToTalk = hold;
    row->addWidget(hold, 1, Qt::AlignBottom);

    auto *emoji = new design::IconButton(design::Icon::insertEmoticon, ink);
    emoji->setObjectName(u"negotiationEmoji"_s);
    connect(emoji, &QAbstractButton::clicked, this, [this] { notice(kSoon); });
    row->addWidget(emoji, 0, Qt::AlignBottom);
    auto *plus = new design::IconButton(design::Icon::addCircleOutline, ink);
    plus->setObjectName(u"negotiationPlus"_s);
    // The button does not take the focus when clicked; the handler below decides what happens to
    // it.
    plus->setFocusPolicy(Qt::NoFocus);
    connect(plus, &QAbstractButton::clicked, this, [this] {
        // The editor gives up the focus before the panel opens. If it kept it, tapping the text
        // again would raise no FocusIn and the panel would stay open.
        m_composer->editor()->clearFocus();
        setPlusPanel(!m_plusPanel);
    });
    row->addWidget(plus, 0, Qt::AlignBottom);
    auto *send = new design::ThemeButton(design::ButtonVariant::filled, QString());
    send->setObjectName(u"negotiationSend"_s);
    texts().bind(send, {u"发送"_s, u"Send"_s});
    connect(send, &QAbstractButton::clicked, this, &NegotiationRoomPage::_sendCurrentText);
    m_send = send;
    row->addWidget(send, 0, Qt::AlignBottom);
    column->addWidget(composerRow);

    column->addWidget(buildPlusPanel());
    return bottom;
}

// The panel inside keeps its full height of 232 and sits at the top of the box, which clips it. At
// a box height of 100 the upper 100 pixels show, so the animation reveals the cells without
// squeezing them.
QWidget *NegotiationRoomPage::buildPlusPanel()
{
    const design::AppTheme &theme = design::currentTheme();
    // The box shows as much of the panel as its animated height allows.
    m_plusPanelBox = new QWidget;
    m_plusPanelBox->setObjectName(u"negotiationPlusPanel"_s);
    // Starts closed, matching setPlusPanel(), which animates from the box's current height.
    m_plusPanelBox->setFixedHeight(0);
    auto *panel = new QWidget(m_plusPanelBox);
    panel->setFixedHeight(kPlusPanelHeight);
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    const QList<PlusAction> &actions = _plusActions();
    for (int i = 0; i < actions.size(); ++i) {
        const PlusAction &action = actions[i];
        auto *cell = new design::DecoratedBox;
        cell->setObjectName(u"negotiationPlus:"_s + action.key);
        // Looks the action up by index when tapped. The list is static, so the reference passed on
        // stays valid.
        cell->setTapCallback([this, i] { _onTapPlusAction(_plusActions().at(i)); });
        cell->contentLayout()->setSpacing(6);
        auto *glyph = new design::IconView(action.glyph, accent(), 24);
        glyph->setBackground(paleGrey(), 48, 12);
        cell->contentLayout()->addWidget(glyph, 0, Qt::AlignHCenter);
        design::StyledLabel *label = texts().label(action.label, theme.text.labelSmall.withColor(grey()));
        label->setMaxLines(1);
        label->setAlignment(Qt::AlignHCenter);
        cell->contentLayout()->addWidget(label);
        // Fills rows of four from the left: index 6, "card", goes to row 1, column 2, counting
        // from 0.
        grid->addWidget(cell, i / 4, i % 4);
    }
    // The box has no layout, so the panel's width is carried over by hand. A widget already has
    // its new geometry when the resize event arrives, so width() is current.
    new EventWatcher(m_plusPanelBox, QEvent::Resize, [box = m_plusPanelBox, panel] { panel->setFixedWidth(box->width()); });
    m_plusAnimation = new QVariantAnimation(this);
    m_plusAnimation->setDuration(200);
    m_plusAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // The box is the context object, so the connection ends with it and the lambda cannot run on a
    // deleted box.
    connect(m_plusAnimation, &QVariantAnimation::valueChanged, m_plusPanelBox,
            [box = m_plusPanelBox](const QVariant &value) { box->setFixedHeight(value.toInt()); });
    return m_plusPanelBox;
}

// Built on the first call and shared by all rooms. Five keys have a branch of their own in
// _onTapPlusAction(), and the other seven show a notice. Twelve entries fill the three rows that
// kPlusPanelHeight leaves room for, so a thirteenth needs a taller panel.
const QList<NegotiationRoomPage::PlusAction> &NegotiationRoomPage::_plusActions()
{
    static const QList<PlusAction> actions = {
        {u"album"_s, design::Icon::photoLibrary, {u"相册"_s, u"Album"_s}},
        {u"camera"_s, design::Icon::photoCamera, {u"拍摄"_s, u"Camera"_s}},
        {u"video"_s, design::Icon::videocam, {u"视频通话"_s, u"Video call"_s}},
        {u"voice"_s, design::Icon::phone, {u"语音通话"_s, u"Voice call"_s}},
        {u"file"_s, design::Icon::attachFile, {u"文件"_s, u"File"_s}},
        {u"location"_s, design::Icon::locationOn, {u"位置"_s, u"Location"_s}},
        {u"card"_s, design::Icon::contactPage, {u"名片"_s, u"Contact card"_s}},
        {u"contract"_s, design::Icon::description, {u"合同"_s, u"Contract"_s}},
        {u"evidence"_s, design::Icon::verified, {u"证据"_s, u"Evidence"_s}},
        {u"schedule"_s, design::Icon::calendarToday, {u"日程"_s, u"Schedule"_s}},
        {u"template"_s, design::Icon::textSnippet, {u"模板短语"_s, u"Template phrase"_s}},
        {u"more"_s, design::Icon::moreHoriz, {u"更多"_s, u"More"_s}},
    };
    return actions;
}

// The flag makes a second call harmless; without it the samples would appear twice.
void NegotiationRoomPage::seedOnce()
{
    if (m_seeded)
        return;
    m_seeded = true;
    // The language is read once and the texts are stored resolved, so the samples keep it after a
    // later language change.
    const bool chinese = l10n::isChineseActive();
    const TextPair delivered{u"已送达"_s, u"Delivered"_s};
    _appendMessage({MsgType::text, false, u"09:18"_s,
                    TextPair(u"合作方提交了修订后的附件 B 供您审阅。"_s, u"Partner attached revised Annex B for your review."_s)
                        .in(chinese),
                    std::nullopt, std::nullopt, delivered.in(chinese)});
    _appendMessage({MsgType::image, false, u"09:22"_s,
                    TextPair(u"已附上封面截图，请确认。"_s, u"Draft cover screenshot attached for confirmation."_s).in(chinese),
                    u"draft_cover.png"_s, std::nullopt, delivered.in(chinese)});
    // A file has no text, so the fourth value is empty and the name comes fifth.
    _appendMessage({MsgType::file, true, u"10:15"_s, std::nullopt,
                    TextPair(u"附件_B_v7.pdf"_s, u"Annex_B_v7.pdf"_s).in(chinese), u"PDF · 2.3 MB"_s,
                    TextPair(u"已读"_s, u"Read"_s).in(chinese)});
    _appendMessage({MsgType::text, true, u"10:15"_s,
                    TextPair(u"已收到。我们将在今日下班前会签。"_s, u"Acknowledged. We will countersign by EOD."_s).in(chinese),
                    std::nullopt, std::nullopt, kSent.in(chinese)});
}

// Local time on the 24-hour clock with leading zeros, such as "09:05", the same form as the seeded
// times.
QString NegotiationRoomPage::_now()
{
    return QTime::currentTime().toString(u"HH:mm"_s);
}

// Divides by 1024 for each unit and shows one decimal from KB upwards: 1536 gives "1.5 KB" and
// 2621440 gives "2.5 MB". MB is the largest unit, and zero or a negative size gives "0 B".
QString NegotiationRoomPage::_formatBytes(qint64 bytes)
{
    if (bytes <= 0)
        return u"0 B"_s;
    if (bytes < 1024)
        return QString::number(bytes) + u" B"_s;
    const double kilobytes = double(bytes) / 1024.0;
    if (kilobytes < 1024)
        return formatFixedHalfUp(kilobytes, 1) + u" KB"_s;
    return formatFixedHalfUp(kilobytes / 1024.0, 1) + u" MB"_s;
}

void NegotiationRoomPage::_sendCurrentText()
{
    // Trims the ends and keeps line breaks inside the text. A draft of nothing but spaces is not
    // sent and stays in the editor.
    const QString text = m_composer->editor()->toPlainText().trimmed();
    if (text.isEmpty())
        return;
    // The text has been copied out already. Clearing triggers refreshComposer(), which hides Send.
    m_composer->editor()->clear();
    _appendMessage({MsgType::text, true, _now(), text, std::nullopt, std::nullopt, kSent.text()});
}

// Stores the message, then builds its row from the stored copy. Messages are appended and not
// removed or reordered, which keeps the index held by each row's long-press handler correct.
void NegotiationRoomPage::_appendMessage(ChatMessage message)
{
    m_messages.push_back(std::move(message));
    // With four messages present the fifth gets index 4 and is inserted at position 5, after the
    // divider and the four rows.
    const int index = int(m_messages.size()) - 1;
    // Rows stand between the day divider (first) and the typing line, which stays last.
    m_rows->insertWidget(1 + index, _messageRow(m_messages.back(), index));
    // Deferred because the new row has not been laid out yet, and the scroll bar's maximum would
    // still be the old one.
    kit::defer(this, [this] { scrollToEnd(); });
}

void NegotiationRoomPage::scrollToEnd()
{
    // A hidden list has no position worth animating; this also ends the scrolls scheduled by
    // seeding if the page is not on screen yet.
    if (!m_list->isVisible())
        return;
    // Carries out the pending layout now, so that the maximum read below already counts the new
    // row.
    QCoreApplication::sendPostedEvents(m_list->widget(), QEvent::LayoutRequest);
    QScrollBar *bar = m_list->verticalScrollBar();
    // Created on first use and then reused, so there is a single animation driving the bar.
    if (!m_scrollAnimation) {
        m_scrollAnimation = new QVariantAnimation(this);
        m_scrollAnimation->setDuration(220);
        m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_scrollAnimation, &QVariantAnimation::valueChanged, bar,
                [bar](const QVariant &value) { bar->setValue(value.toInt()); });
    }
    // A message may arrive while the last scroll is still running; stopping it and starting from
    // the bar's present value continues the movement without a jump.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(bar->value());
    // Past the end on purpose: the bar stops at its maximum, at the end of the list.
    m_scrollAnimation->setEndValue(bar->maximum() + 120);
    m_scrollAnimation->start();
}

// Builds the whole row from `message`, which is used just during the call: the labels get their
// strings now and are not updated later. The row has no parent until the caller inserts it into
// the column.
QWidget *NegotiationRoomPage::_messageRow(const ChatMessage &message, int index)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *row = new QWidget;
    row->setObjectName(u"negotiationMessage:%1"_s.arg(index));
    auto *line = bareRow(row, 8);

    auto *bubble = new design::DecoratedBox;
    bubble->setObjectName(u"negotiationBubble"_s);
    // The partner's white bubble gets a thin border to set it off from the page; mine stands out
    // by its accent fill and has none.
    bubble->setDecoration({.fill = message.mine ? accent() : QColor(Qt::white),
                           .borderColor = message.mine ? QColor(Qt::transparent) : QColor(0xFFE2E5EA),
                           .borderWidth = message.mine ? 0.0 : 1.0,
                           .radius = 14});
    bubble->setPadding(QMargins(12, 10, 12, 10));
    // Long text wraps instead of filling the page's width; the side padding takes 24 of the 280.
    bubble->setMaximumWidth(kBubbleMaxWidth);
    bubble->contentLayout()->addWidget(_messageContent(message));
    auto *press = new design::LongPressDetector(bubble);
    // Captures the index and not the message, whose reference may become invalid when m_messages
    // grows.
    connect(press, &design::LongPressDetector::longPressed, this,
            [this, index] { async::fireAndForget(_onLongPressMessage(index), "negotiation"); });

    auto *meta = new QWidget;
    auto *metaRow = bareRow(meta, 6);
    auto *time = new design::StyledLabel(message.time, theme.text.labelSmall.withColor(grey()));
    time->setObjectName(u"negotiationMessageTime"_s);
    auto *status = new design::StyledLabel(message.status,
                                           theme.text.labelSmall.withWeight(600).withColor(message.mine ? accent() : grey()));
    status->setObjectName(u"negotiationMessageStatus"_s);
    metaRow->addWidget(time);
    metaRow->addWidget(status);

    auto *bubbleColumn = new QWidget;
    auto *column = bareColumn(bubbleColumn, 4);
    const Qt::Alignment side = message.mine ? Qt::AlignRight : Qt::AlignLeft;
    column->addWidget(bubble, 0, side);
    column->addWidget(meta, 0, side);

    // The stretch comes first in my rows and last in the partner's, which pushes the content to
    // the right or the left; the avatar is on the outer side in both.
    if (message.mine) {
        line->addStretch(1);
        line->addWidget(bubbleColumn, 0, Qt::AlignBottom);
        line->addWidget(avatar(true), 0, Qt::AlignBottom);
    } else {
        line->addWidget(avatar(false), 0, Qt::AlignBottom);
        line->addWidget(bubbleColumn, 0, Qt::AlignBottom);
        line->addStretch(1);
    }
    return row;
}

// Builds the inside of a bubble according to the message's kind. Optional fields that are unset
// become empty strings, so an incomplete message still gives a valid widget.
QWidget *NegotiationRoomPage::_messageContent(const ChatMessage &message)
{
    const design::AppTheme &theme = design::currentTheme();
    const QColor textColor = message.mine ? QColor(Qt::white) : QColor::fromRgba(design::tokens::kInk);
    const design::TextStyle body = theme.text.bodyMedium.withColor(textColor);
    auto *content = new QWidget;
    switch (message.kind) {
    case MsgType::text: {
        auto *column = bareColumn(content, 0);
        auto *text = new design::StyledLabel(message.text.value_or(QString()), body);
        text->setObjectName(u"negotiationMessageText"_s);
        column->addWidget(text);
        break;
    }
    case MsgType::image: {
        auto *column = bareColumn(content, 8);
        auto *placeholder = new design::DecoratedBox;
        placeholder->setDecoration({.fill = message.mine ? accent().lighter(125) : paleGrey(), .radius = 8});
        // The picture itself is not loaded; a box of fixed size with an icon stands in its place.
        placeholder->setFixedSize(180, 120);
        placeholder->contentLayout()->addWidget(
            new design::IconView(design::Icon::image, message.mine ? QColor(Qt::white) : grey(), 36), 0, Qt::AlignCenter);
        column->addWidget(placeholder);
        // The seeded image shows its caption. A picked image carries its name in both fields, so
        // the name appears here.
        const QString caption = message.text ? *message.text : message.fileName.value_or(QString());
        auto *text = new design::StyledLabel(caption, body);
        text->setObjectName(u"negotiationMessageText"_s);
        column->addWidget(text);
        break;
    }
    case MsgType::file: {
        auto *row = bareRow(content, 10);
        row->addWidget(new design::IconView(design::Icon::pictureAsPdf, textColor, 28), 0, Qt::AlignVCenter);
        auto *names = new QWidget;
        auto *column = bareColumn(names, 2);
        auto *name = new design::StyledLabel(message.fileName.value_or(QString()), body.withWeight(600));
        name->setObjectName(u"negotiationFileName"_s);
        // A long file name stays on one line, so the size below it keeps its place.
        name->setMaxLines(1);
        column->addWidget(name);
        const QColor metaColor = message.mine ? design::withAlpha(QColor(Qt::white), 0.7) : grey();
        auto *meta = new design::StyledLabel(message.fileMeta.value_or(QString()), theme.text.bodySmall.withColor(metaColor));
        meta->setObjectName(u"negotiationFileMeta"_s);
        column->addWidget(meta);
        row->addWidget(names, 1);
        break;
    }
    }
    return content;
}

// The glyph shows the mode that the next tap leads to: a keyboard while voice is on, a microphone
// while typing. The draft survives the switch because the composer is just hidden.
void NegotiationRoomPage::setVoiceInput(bool voice)
{
    m_voiceInput = voice;
    m_voiceToggle->setGlyph(voice ? design::Icon::keyboard : design::Icon::mic);
    refreshComposer();
}

void NegotiationRoomPage::setPlusPanel(bool open)
{
    // Asking for the state already reached, or already being animated to, does nothing, so a
    // running animation is not restarted.
    if (open == m_plusPanel)
        return;
    m_plusPanel = open;
    m_plusAnimation->stop();
    // Starts from the present height, so a tap halfway reverses smoothly: closing at 150 runs from
    // 150 to 0 and does not jump to 232 first.
    m_plusAnimation->setStartValue(m_plusPanelBox->height());
    m_plusAnimation->setEndValue(open ? kPlusPanelHeight : 0);
    m_plusAnimation->start();
}

// Derives all three visibilities from m_voiceInput and the draft, so it can be called after any
// change to either. Typing mode shows the composer, and Send as well once the draft has more than
// spaces, by the same test as _sendCurrentText(). Voice mode shows just the hold button.
void NegotiationRoomPage::refreshComposer()
{
    m_composer->setVisible(!m_voiceInput);
    m_holdToTalk->setVisible(m_voiceInput);
    m_send->setVisible(!m_voiceInput && !m_composer->editor()->toPlainText().trimmed().isEmpty());
}

// Resolves the text at the moment of the call, so a notice appears in the language active then.
void NegotiationRoomPage::notice(const TextPair &text)
{
    design::AppSnackBar::show(this, text.text());
}

void NegotiationRoomPage::_onTapPlusAction(const PlusAction &action)
{
    // The keys must match those in _plusActions(). One without a branch here falls through to the
    // last case, so "card" shows "Opened Contact card (demo)".
    if (action.key == u"album")
        async::fireAndForget(_pickAlbum(), "negotiation");
    else if (action.key == u"camera")
        async::fireAndForget(_pickCamera(), "negotiation");
    else if (action.key == u"file")
        async::fireAndForget(_pickFile(), "negotiation");
    else if (action.key == u"video")
        async::fireAndForget(_openMeeting(meeting::MeetingCallMode::video), "negotiation");
    else if (action.key == u"voice")
        async::fireAndForget(_openMeeting(meeting::MeetingCallMode::audio), "negotiation");
    else
        notice({u"已打开「"_s + action.label.zh + u"」（演示）"_s, u"Opened "_s + action.label.en + u" (demo)"_s});
}

// Not a coroutine itself: it returns the task made by pickImage(), and _pickCamera() does the same
// with the other source.
QCoro::Task<> NegotiationRoomPage::_pickAlbum()
{
    return pickImage(NegotiationImageSource::gallery);
}

QCoro::Task<> NegotiationRoomPage::_pickCamera()
{
    return pickImage(NegotiationImageSource::camera);
}

QCoro::Task<> NegotiationRoomPage::pickImage(NegotiationImageSource source)
{
    // Taken before the wait, while the page surely exists, and tested after it, because the user
    // may have left while the picker was open.
    const auto self = navigation::ownerGuard(this);
    // A local copy of the shared pointer keeps the pickers alive through the wait even if the page
    // and its m_pickers are destroyed.
    const std::shared_ptr<NegotiationPickers> pickers = m_pickers;
    std::optional<QString> name;
    try {
        auto picking = pickers->pickImage(source);
        name = co_await picking;
    } catch (...) {
        // A failure shows the notice if the page still exists, whereas a result without a name
        // ends silently below.
        if (self)
            notice(kSoon);
        co_return;
    }
    if (!self || !name)
        co_return;
    // The name is passed twice, as the caption and as the file name.
    _appendMessage({MsgType::image, true, _now(), *name, *name, std::nullopt, kSent.text()});
}

// Works like pickImage(), except that a failure ends without a notice.
QCoro::Task<> NegotiationRoomPage::_pickFile()
{
    const auto self = navigation::ownerGuard(this);
    const std::shared_ptr<NegotiationPickers> pickers = m_pickers;
    QList<NegotiationPickedFile> files;
    try {
        auto picking = pickers->pickFiles();
        files = co_await picking;
    } catch (...) {
        co_return; // not reported
    }
    if (!self || files.isEmpty())
        co_return;
    // One message is added for each pick: the first file counts and the others are ignored.
    const NegotiationPickedFile &file = files.first();
    // The size becomes the second line of the bubble, so 1536 bytes read "1.5 KB"; the text stays
    // unset because the name is shown as the file name.
    _appendMessage({MsgType::file, true, _now(), std::nullopt, file.name, _formatBytes(file.size), kSent.text()});
}

QCoro::Task<> NegotiationRoomPage::_onLongPressMessage(int index)
{
    if (index < 0 || index >= messageCount())
        co_return;
    const auto self = navigation::ownerGuard(this);
    // A copy, because messages may be added while the sheet is open and the growing container
    // could move its elements.
    const ChatMessage message = m_messages[std::size_t(index)];
    struct Entry
    {
        QString key;
        design::Icon glyph;
        TextPair label;
    };
    QList<Entry> entries = {{u"copy"_s, design::Icon::contentCopy, {u"复制"_s, u"Copy"_s}},
                            {u"forward"_s, design::Icon::forward, {u"转发"_s, u"Forward"_s}},
                            {u"reply"_s, design::Icon::reply, {u"回复"_s, u"Reply"_s}}};
    // Recall is offered just for my messages and shifts what follows: index 3 is "recall" for mine
    // but "delete" for the partner's. The choice is therefore matched by key and not by number.
    if (message.mine)
        entries.append({u"recall"_s, design::Icon::undo, {u"撤回"_s, u"Recall"_s}});
    entries.append({u"delete"_s, design::Icon::trash, {u"删除"_s, u"Delete"_s}});
    QList<kit::SheetEntry> tiles;
    // The tiles are made in the order of `entries`, so the index that the sheet returns is valid
    // for both lists.
    for (const Entry &entry : entries)
        tiles.append({.tile = {.icon = entry.glyph, .title = entry.label.text()}});

    auto choosing = kit::showActionSheet(this, tiles);
    const int chosen = co_await choosing;
    // A negative index means that no entry was chosen; the range test comes before the lookup
    // below.
    if (!self || chosen < 0 || chosen >= entries.size())
        co_return;
    const QString &key = entries[chosen].key;
    if (key == u"copy") {
        // Copies the text if there is one and otherwise the file name, so the seeded file gives
        // "Annex_B_v7.pdf" in English.
        QGuiApplication::clipboard()->setText(message.text ? *message.text : message.fileName.value_or(QString()));
        notice({u"已复制"_s, u"Copied"_s});
    } else if (key == u"forward") {
        notice({u"转发面板开发中"_s, u"Forward panel coming soon"_s});
    } else if (key == u"reply") {
        notice({u"回复模式开发中"_s, u"Reply mode coming soon"_s});
    } else if (key == u"recall") {
        // Recall and delete just show a notice: m_messages and the rows stay as they are, so the
        // indexes remain valid.
        notice({u"已提交撤回请求（演示）"_s, u"Recall request sent (demo)"_s});
    } else {
        notice(kSoon);
    }
}

} // namespace velmora::workspace
