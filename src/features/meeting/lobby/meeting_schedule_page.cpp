/*
 * Builds the scheduling form, validates what was entered, creates the room and leads on from the
 * success dialog. Start date, time, duration and the invite configuration live in page members,
 * while topic, password and switches live in the widgets, so retranslate must carry the latter
 * over when it rebuilds the form. The pickers and _submit are coroutines started from clicks; they
 * take an owner guard before waiting and check it before touching the page again. refresh() brings
 * the tiles, password field and button in line with the members and must follow each change to
 * them that these should show.
 */
#include "features/meeting/lobby/meeting_schedule_page.h"

#include "features/meeting/application/meeting_invite_link.h"
#include "features/meeting/application/meeting_invite_text.h"
#include "features/meeting/application/meeting_start_options.h"
#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/lobby/meeting_pc_constrained_body.h"
#include "features/meeting/lobby/meeting_schedule_rules.h"
#include "features/meeting/screens/meeting_invite_config_panel.h"
#include "features/meeting/screens/meeting_screen_widgets.h"
#include "features/meeting/screens/meeting_share_to_im_sheet.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page.h"
#include "core/navigation/route_location.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/busy_button.h"
#include "design_system/components/labeled_field.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"
#include "screen_kit/deferral.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/placeholder_panes.h"
#include "screen_kit/scroll_body.h"
#include "screen_kit/sheet_column.h"
#include "screen_kit/tile.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <optional>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// The order must match the labels given to the duration control in buildForm, because the chosen
// segment's index is used directly on this array.
constexpr int kDurations[] = {30, 60, 90};

// Takes the time from the app's time source, so the default date and the calendar's limits both
// follow it.
QDateTime nowLocal() { return QDateTime::fromMSecsSinceEpoch(async::timeSource().wallMs()); }

QString timeText(const QTime &time)
{
    // The locale follows the app's active language, not the system's, so the time is written in
    // the same language as the labels around it.
    const QLocale locale(l10n::isChineseActive() ? QLocale::Chinese : QLocale::English,
                         l10n::isChineseActive() ? QLocale::China : QLocale::UnitedStates);
    return locale.toString(time, QLocale::ShortFormat);
}

// A picker dialog's frame: `title`, the picker, then "取消" and "确定".
QWidget *pickerDialog(const QString &name, const QString &title, QWidget *picker, std::function<std::any()> result)
{
    auto *content = new kit::SheetColumn(
        name, title, {.margins = {20, 20, 20, 12}, .spacing = 12, .buttons = kit::SheetColumn::Buttons::trailingRow});
    content->column()->addWidget(picker);
    content->addCancelButton(name + u"Cancel"_s);
    design::ThemeButton *ok = content->addButton(name + u"Ok"_s, design::ButtonVariant::filled, l10n::pick(u"确定"_s, u"OK"_s));
    // The result function runs at the click, so it reads the picker's value as confirmed rather
    // than as it was when the dialog opened. Its std::any must hold exactly the type the caller
    // casts to.
    QObject::connect(ok, &QAbstractButton::clicked, content,
                     [content, result = std::move(result)] { design::ModalHost::finish(content, result()); });
    return content;
}

// The success dialog's content; closes with the chosen action.
enum class CreatedAction { openPrejoin, shareToIm, close };

QWidget *createdDialog(const QString &code, const QString &link, const std::optional<QString> &password)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *content = new kit::SheetColumn(
        u"meetingScheduleCreated"_s, l10n::pick(u"会议已创建"_s, u"Meeting created"_s),
        {.margins = {24, 20, 24, 8}, .spacing = 8, .pinnedButtons = QMargins(24, 0, 24, 16)});
    QVBoxLayout *column = content->column();
    column->addWidget(new design::StyledLabel(
        l10n::pick(u"请将会议号分享给参会人。"_s, u"Share the meeting number with participants."_s),
        theme.text.bodyMedium.withColor(theme.colors.onSurface)));
    const auto addValue = [column, &theme](const QString &name, const QString &label, const QString &value,
                                           const design::TextStyle &style) {
        column->addWidget(new design::StyledLabel(label, theme.text.labelMedium.withColor(design::onSurfaceVariant())));
        auto *text = new design::SelectableText;
        text->setObjectName(name);
        text->setContent(value, style);
        column->addWidget(text);
    };
    addValue(u"meetingScheduleCreatedNumber"_s, l10n::pick(u"会议号"_s, u"Meeting number"_s), code,
             theme.text.headlineSmall.withWeight(700).withColor(theme.colors.onSurface));
    addValue(u"meetingScheduleCreatedLink"_s, l10n::pick(u"邀请链接（演示）"_s, u"Invite link (demo)"_s), link,
             theme.text.bodySmall.withColor(theme.colors.onSurface));
    // Tests whether a password was sent at all; without one the dialog has no password block.
    if (password)
        addValue(u"meetingScheduleCreatedPassword"_s, l10n::pick(u"会议密码"_s, u"Meeting password"_s), *password,
                 theme.text.titleMedium.withColor(theme.colors.onSurface));
    // The buttons close the dialog with a CreatedAction, which _submit reads back by that exact
    // type. Passing another type would make the click look like a dismissal.
    content->addClosingButton(u"meetingScheduleCreatedOpen"_s, design::ButtonVariant::filled,
                              l10n::pick(u"打开入会页"_s, u"Open pre-join"_s), CreatedAction::openPrejoin);
    content->addClosingButton(u"meetingScheduleCreatedShare"_s, design::ButtonVariant::text,
                              l10n::pick(u"分享到 IM"_s, u"Share to IM"_s), CreatedAction::shareToIm);
    content->addClosingButton(u"meetingScheduleCreatedClose"_s, design::ButtonVariant::text,
                              l10n::pick(u"关闭"_s, u"Close"_s), CreatedAction::close);
    return content;
}

} // namespace

// The start date defaults to the day reached by adding 86400 seconds, one day, to now. The invite
// controller is created here with the page as its parent, not in buildForm, so it outlasts each
// rebuild of the form.
MeetingSchedulePage::MeetingSchedulePage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
    , m_container(container)
    , m_config(new MeetingInviteConfigController(this))
    , m_startDate(nowLocal().addSecs(86400).date())
{
    m_topBar = new design::AppTopBar(QString());
    m_topBar->setElevation(0);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_topBar);
    // Must come after the bar and layout exist, as it uses both. m_body is still null on this
    // first run, so there is nothing to restore.
    retranslate();
}

// Reads the old widgets first, then swaps in a new form and writes the values back. This order
// matters because buildForm points the member pointers at new widgets.
void MeetingSchedulePage::retranslate()
{
    m_topBar->setTitle(l10n::pick(u"预约会议"_s, u"Schedule a meeting"_s));
    // Holds just what lives in the widgets. Date, time, duration and invite settings stay in the
    // members and need no copy.
    struct Entered
    {
        QString topic;
        QString password;
        bool requirePassword, waitingRoom, muteOnJoin, allowShare;
        int scrolled;
    };
    std::optional<Entered> entered;
    if (m_body) {
        entered = Entered{m_topic->text(),
                          m_password->text(),
                          m_requirePassword->isChecked(),
                          m_waitingRoom->isChecked(),
                          m_muteOnJoin->isChecked(),
                          m_allowShare->isChecked(),
                          m_scroll->verticalScrollBar()->value()};
    }
    QWidget *form = buildForm();
    m_scroll = kit::scrollBody(form);
    m_body = kit::swapBody(m_layout, m_body, new MeetingPcConstrainedBody(m_scroll, 560));
    if (entered) {
        m_topic->setText(entered->topic);
        m_password->setText(entered->password);
        m_requirePassword->setChecked(entered->requirePassword);
        m_waitingRoom->setChecked(entered->waitingRoom);
        m_muteOnJoin->setChecked(entered->muteOnJoin);
        m_allowShare->setChecked(entered->allowShare);
        // A scroll bar clamps its value to its current range, and the new form has not been laid
        // out yet, so the position is set through a deferral instead of at once.
        kit::defer(m_scroll, [scroll = m_scroll, value = entered->scrolled] { scroll->verticalScrollBar()->setValue(value); });
    }
    // Fills in the tile subtitles and, if the language changes while a room is being created, puts
    // the new button back into its busy state.
    refresh();
}

// Creates all the input widgets anew, which leaves the earlier member pointers outdated. The
// tiles, the password field's visibility and the button's state are complete only after refresh().
QWidget *MeetingSchedulePage::buildForm()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(12);
    m_topic = new QLineEdit;
    m_topic->setObjectName(u"meetingScheduleTopic"_s);
    column->addWidget(new design::LabeledField(
        l10n::pick(u"会议主题"_s, u"Topic"_s),
        meetingFilledField(m_topic, l10n::pick(u"例如：周度磋商同步"_s, u"e.g. Weekly negotiation sync"_s))));

    // The single space is a placeholder that refresh() replaces with the date; the time tile below
    // works the same way.
    m_dateRow = new kit::Tile({.icon = design::Icon::calendarToday,
                               .title = l10n::pick(u"开始日期"_s, u"Start date"_s),
                               .subtitle = QStringLiteral(" "),
                               .onTap = [this] { async::fireAndForget(_pickDate(), "meeting_lobby"); }});
    m_dateRow->setObjectName(u"meetingScheduleDate"_s);
    column->addWidget(m_dateRow);
    m_timeRow = new kit::Tile({.icon = design::Icon::schedule,
                               .title = l10n::pick(u"开始时间"_s, u"Start time"_s),
                               .subtitle = QStringLiteral(" "),
                               .onTap = [this] { async::fireAndForget(_pickTime(), "meeting_lobby"); }});
    m_timeRow->setObjectName(u"meetingScheduleTime"_s);
    column->addWidget(m_timeRow);

    column->addWidget(meetingSectionHeading(l10n::pick(u"时长"_s, u"Duration"_s)));
    // The initial segment is the position of m_duration in kDurations: 60 gives index 1. The
    // search finds a match because m_duration starts at 60 and is changed only to entries of that
    // array, and a new starting value must be one of them too.
    auto *duration = new design::SegmentedButton(
        {l10n::pick(u"30 分钟"_s, u"30 min"_s), l10n::pick(u"60 分钟"_s, u"60 min"_s), l10n::pick(u"90 分钟"_s, u"90 min"_s)},
        int(std::find(std::begin(kDurations), std::end(kDurations), m_duration) - std::begin(kDurations)),
        [this](int index) { m_duration = kDurations[index]; });
    duration->setObjectName(u"meetingScheduleDuration"_s);
    column->addWidget(duration);

    // The panel works on the page's own controller, so people already invited are kept when the
    // form is rebuilt.
    column->addWidget(new MeetingInviteConfigPanel(m_container, m_config, false));

    column->addWidget(meetingSectionHeading(l10n::pick(u"安全"_s, u"Security"_s)));
    m_requirePassword = new design::AppSwitch;
    column->addWidget(meetingSwitchRow(u"meetingScheduleRequirePassword"_s,
                                l10n::pick(u"需要会议密码"_s, u"Require meeting password"_s), m_requirePassword, true));
    // Each build starts with a newly generated password, which retranslate then overwrites with
    // the entered one.
    m_password = new QLineEdit(meetingDefaultNumericPassword());
    m_password->setObjectName(u"meetingSchedulePassword"_s);
    m_password->setMaxLength(6);
    // This is a hint for input methods and does not stop letters from a hardware keyboard, so
    // _submit still checks the digits.
    m_password->setInputMethodHints(Qt::ImhDigitsOnly);
    m_passwordField = new design::LabeledField(l10n::pick(u"会议密码"_s, u"Meeting password"_s),
                                               meetingFilledField(m_password, l10n::pick(u"4–6 位数字"_s, u"4–6 digits"_s)));
    column->addWidget(m_passwordField);
    m_waitingRoom = new design::AppSwitch;
    column->addWidget(meetingSwitchRow(u"meetingScheduleWaitingRoom"_s, l10n::pick(u"开启等候室"_s, u"Enable waiting room"_s),
                                m_waitingRoom, true));
    m_muteOnJoin = new design::AppSwitch;
    column->addWidget(meetingSwitchRow(u"meetingScheduleMuteOnJoin"_s,
                                l10n::pick(u"成员入会时静音"_s, u"Mute participants when joining"_s), m_muteOnJoin, true));
    m_allowShare = new design::AppSwitch;
    column->addWidget(meetingSwitchRow(u"meetingScheduleAllowShare"_s,
                                l10n::pick(u"允许成员共享屏幕"_s, u"Allow participants to share screen"_s), m_allowShare, true));
    m_generate = new design::BusyButton(design::ButtonVariant::filled, l10n::pick(u"生成会议"_s, u"Generate meeting"_s));
    m_generate->setObjectName(u"meetingScheduleGenerate"_s);
    column->addSpacing(8);
    column->addWidget(m_generate);
    column->addStretch(1);
    // Connected once every widget that refresh() touches exists, since setChecked in retranslate
    // can already fire this signal.
    connect(m_requirePassword, &QAbstractButton::toggled, this, &MeetingSchedulePage::refresh);
    connect(m_generate, &QAbstractButton::clicked, this, [this] { async::fireAndForget(_submit(), "meeting_lobby"); });
    return form;
}

// Copies state to widgets and changes no state itself, so it may be called repeatedly. Hiding the
// password field keeps its text, which reappears when the switch is turned on again.
void MeetingSchedulePage::refresh()
{
    m_dateRow->setSubtitle(meetingScheduleDateText(m_startDate));
    m_timeRow->setSubtitle(timeText(m_startTime));
    m_passwordField->setVisible(m_requirePassword->isChecked());
    m_generate->setEnabled(!m_submitting);
    m_generate->setBusy(m_submitting);
}

QCoro::Task<> MeetingSchedulePage::_pickDate()
{
    design::ModalHost *host = design::ModalHost::of(this);
    if (!host)
        co_return;
    // The page can be closed while the dialog is open; the guard tells after the wait whether
    // members may still be used.
    const auto self = navigation::ownerGuard(this);
    const QDateTime now = nowLocal();
    auto *calendar = new QCalendarWidget;
    calendar->setObjectName(u"meetingScheduleCalendar"_s);
    calendar->setLocale(l10n::isChineseActive() ? QLocale(QLocale::Chinese, QLocale::China) : QLocale(QLocale::English));
    // Allows today up to 365 days ahead, as 31536000 is 365 × 86400 seconds.
    calendar->setDateRange(now.date(), now.addSecs(31536000).date());
    calendar->setSelectedDate(m_startDate);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    auto picking = host->showDialog(pickerDialog(u"meetingScheduleDatePicker"_s, l10n::pick(u"开始日期"_s, u"Start date"_s),
                                                 calendar, [calendar] { return std::any(calendar->selectedDate()); }));
    const std::any answer = co_await picking;
    // The pointer form of any_cast gives null instead of throwing when the answer holds no QDate,
    // so closing the dialog without a choice leaves the start date as it was.
    const auto *date = std::any_cast<QDate>(&answer);
    if (!date || !self)
        co_return;
    m_startDate = *date;
    refresh();
}

// Follows the same steps as _pickDate, with a QTime as the answer. The edit shows hours and
// minutes only, matching meetingScheduledStartAt, which sets the seconds to 0.
QCoro::Task<> MeetingSchedulePage::_pickTime()
{
    design::ModalHost *host = design::ModalHost::of(this);
    if (!host)
        co_return;
    const auto self = navigation::ownerGuard(this);
    auto *edit = new QTimeEdit(m_startTime);
    edit->setObjectName(u"meetingScheduleTimeEdit"_s);
    edit->setDisplayFormat(u"HH:mm"_s);
    auto picking = host->showDialog(pickerDialog(u"meetingScheduleTimePicker"_s, l10n::pick(u"开始时间"_s, u"Start time"_s),
                                                 edit, [edit] { return std::any(edit->time()); }));
    const std::any answer = co_await picking;
    const auto *time = std::any_cast<QTime>(&answer);
    if (!time || !self)
        co_return;
    m_startTime = *time;
    refresh();
}

QCoro::Task<> MeetingSchedulePage::_submit()
{
    // Nothing waits between this test and setting the flag below, so two clicks handled one after
    // the other cannot both get through.
    if (m_submitting)
        co_return;
    // An invite-only room without invitees is refused before any request; the start options sheet
    // applies the same rule.
    if (m_config->isInviteOnly() && m_config->inviteIds().isEmpty()) {
        kit::showNotice(this, l10n::pick(u"选择「仅限邀请」时至少添加一名受邀用户"_s,
                                                   u"Invite-only meetings need at least one invited user"_s));
        co_return;
    }
    const bool requirePassword = m_requirePassword->isChecked();
    const QString password = m_password->text().trimmed();
    // The password is checked only when it will be sent. With the switch off, leftover text such
    // as "12" does not block the form.
    if (requirePassword && !isMeetingPasswordValid(password)) {
        kit::showNotice(this, l10n::pick(u"密码须为 4–6 位数字"_s, u"Password must be 4–6 digits"_s));
        co_return;
    }
    // A blank topic becomes the default name in the active language. The result goes unchanged to
    // the request, the pre-join location and the share sheet.
    const QString topic =
        m_topic->text().trimmed().isEmpty() ? l10n::pick(u"Velmora 会议"_s, u"Velmora room"_s) : m_topic->text().trimmed();
    // No value means no password is required. Fixed before the wait, so the dialog and the share
    // sheet show what was sent even if the field is edited meanwhile.
    const std::optional<QString> sentPassword = requirePassword ? std::optional<QString>(password) : std::nullopt;
    const auto self = navigation::ownerGuard(this);
    m_submitting = true;
    refresh();
    std::optional<MeetingRoom> created;
    try {
        const MeetingRepository repository = m_container.read(meetingRepositoryProvider);
        // The form is read here, before the coroutine waits, so later edits do not alter the room
        // being created.
        auto creating = repository.createRoom(m_config->sortedInviteIds(), m_config->joinPolicy(), u"video"_s, sentPassword,
                                              topic, m_waitingRoom->isChecked(),
                                              {.allowMemberShare = m_allowShare->isChecked(),
                                               .muteOnJoin = m_muteOnJoin->isChecked(),
                                               .scheduledStartAt = meetingScheduledStartAt(m_startDate, m_startTime),
                                               .durationMinutes = m_duration});
        created = co_await creating;
    } catch (...) {
        // A failure makes the button usable again and keeps the entered values for another try. If
        // the page is gone, the failure ends here without a notice.
        if (self) {
            m_submitting = false;
            refresh();
            kit::showNotice(this, kit::shownFailureText(std::current_exception()));
        }
        co_return;
    }
    // The room may have been created although the page has closed; in that case no dialog follows.
    if (!self)
        co_return;
    m_submitting = false;
    refresh();
    const MeetingRoom room = *created;
    const QString prejoin = navigation::buildLocation(
        u"/meeting/prejoin"_s,
        {{u"roomId"_s, QString::number(room.id)}, {u"mode"_s, u"video"_s}, {u"t"_s, topic}, {u"code"_s, room.roomCode}});
    design::ModalHost *host = design::ModalHost::of(this);
    if (!host)
        co_return;
    auto showing = host->showDialog(createdDialog(room.roomCode, buildMeetingInviteUrl(room.roomCode, room.id), sentPassword));
    const std::any answer = co_await showing;
    const auto *action = std::any_cast<CreatedAction>(&answer);
    // Dismissing the dialog without a button leaves the form open with its values.
    if (!action || !self)
        co_return;
    navigation::AppRouter *router = navigation::NavigatorView::routerOf(this);
    switch (*action) {
    case CreatedAction::openPrejoin:
        if (router) {
            // Popping first lets the pre-join page take the form's place, so going back from it
            // does not return here. From this point on only the local router and location are
            // used, not the page's members.
            router->pop();
            async::fireAndForget(router->push(prejoin), "meeting_lobby");
        }
        break;
    // The form stays open beneath the share sheet, unlike the other two choices, which pop it.
    case CreatedAction::shareToIm:
        async::fireAndForget(showMeetingShareToImSheet(this, m_container, MeetingInviteClipboardPolicy::fromRoom(room),
                                                       sentPassword, room.roomCode, room.id, topic),
                             "meeting_lobby");
        break;
    case CreatedAction::close:
        if (router)
            router->pop();
        break;
    }
}

} // namespace velmora::meeting
