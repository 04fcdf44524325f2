#include "features/meeting/lobby/meeting_hub_page.h"

#include "features/meeting/application/meeting_navigation.h"
#include "features/meeting/application/meeting_start_options.h"
#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/lobby/meeting_hub_rules.h"
#include "features/meeting/lobby/meeting_join_failure_message.h"
#include "features/meeting/lobby/meeting_join_from_lookup.h"
#include "features/meeting/lobby/meeting_pc_constrained_body.h"
#include "features/meeting/lobby/meeting_start_options_sheet.h"
#include "features/meeting/screens/meeting_screen_widgets.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/content_cards.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/painting.h"
#include "l10n/active_localization.h"
#include "screen_kit/deferral.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/placeholder_panes.h"
#include "screen_kit/push_location.h"
#include "screen_kit/scroll_body.h"
#include "screen_kit/sheet_column.h"
#include "screen_kit/tile.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

QString quickTopic() { return l10n::pick(u"Velmora 会议"_s, u"Velmora room"_s); }
QString personalTopic() { return l10n::pick(u"个人会议室"_s, u"Personal room"_s); }
QString nineDigitHint() { return l10n::pick(u"请输入 9 位数字会议号"_s, u"Enter a 9-digit meeting number"_s); }

// How the join sheet was left.
struct JoinSheetChoice
{
    enum class Kind { join, done, clipboard };
    Kind kind;
    QString text; // trimmed field text for join and done
};

design::HubActionTile *hubTile(const QString &name, design::Icon icon, const QString &title, const QString &subtitle,
                               std::function<void()> onTap)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *tile = new design::HubActionTile({.icon = icon,
                                            .iconBackground = design::withAlpha(theme.colors.primary, 0.1),
                                            .title = title,
                                            .subtitle = subtitle,
                                            .onTap = std::move(onTap)});
    tile->setObjectName(name);
    return tile;
}

// The quick meeting sheet's content: closes with the chosen MeetingCallMode.
QWidget *quickMeetingSheet()
{
    auto *content = new kit::SheetColumn(u"meetingQuickSheet"_s, l10n::pick(u"快速会议"_s, u"Quick meeting"_s),
                                         {.margins = {20, 4, 20, 12}, .spacing = 8});
    QVBoxLayout *column = content->column();
    column->addWidget(meetingMutedLine(
        l10n::pick(u"选择类型后将创建房间，可复制会议号邀请他人"_s, u"Choose a type to create a room, then share the meeting ID"_s)));
    const auto modeRow = [content](const QString &name, design::Icon icon, const QString &title,
                                   const QString &subtitle, MeetingCallMode mode) {
        auto *row = new kit::Tile({.icon = icon,
                                   .iconBox = design::withAlpha(design::currentTheme().colors.primary, 0.1),
                                   .title = title,
                                   .subtitle = subtitle,
                                   .chevron = true,
                                   .onTap = [content, mode] { design::ModalHost::finish(content, mode); }});
        row->setObjectName(name);
        return row;
    };
    column->addWidget(modeRow(u"meetingQuickVideo"_s, design::Icon::videocam, l10n::pick(u"视频会议"_s, u"Video meeting"_s),
                              l10n::pick(u"视频画面与语音"_s, u"Video and audio"_s), MeetingCallMode::video));
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);
    column->addWidget(modeRow(u"meetingQuickVoice"_s, design::Icon::call, l10n::pick(u"语音会议"_s, u"Voice only"_s),
                              l10n::pick(u"仅语音，省流量"_s, u"Audio only, lighter on data"_s), MeetingCallMode::audio));
    content->addCancelButton(u"meetingQuickCancel"_s);
    return content;
}

// The join sheet's content: closes with a JoinSheetChoice.
QWidget *joinSheet()
{
    auto *content = new kit::SheetColumn(u"meetingJoinSheet"_s, l10n::pick(u"输入会议号"_s, u"Join with meeting number"_s),
                                         {.margins = {20, 4, 20, 12}, .spacing = 10});
    QVBoxLayout *column = content->column();
    column->addWidget(meetingMutedLine(l10n::pick(u"请输入 9 位数字会议号"_s, u"Enter the 9-digit meeting number"_s)));
    auto *field = new QLineEdit;
    field->setObjectName(u"meetingJoinSheetField"_s);
    column->addWidget(meetingFilledField(field, l10n::pick(u"9 位数字会议号"_s, u"9-digit meeting number"_s)));
    auto *clipboardRow = new QHBoxLayout;
    auto *paste = new design::ThemeButton(design::ButtonVariant::text, l10n::pick(u"粘贴"_s, u"Paste"_s));
    paste->setObjectName(u"meetingJoinSheetPaste"_s);
    clipboardRow->addWidget(paste);
    clipboardRow->addStretch(1);
    auto *fromClipboard =
        new design::ThemeButton(design::ButtonVariant::text, l10n::pick(u"从剪贴板加入"_s, u"Join from clipboard"_s));
    fromClipboard->setObjectName(u"meetingJoinSheetFromClipboard"_s);
    clipboardRow->addWidget(fromClipboard);
    column->addLayout(clipboardRow);
    design::ThemeButton *join =
        content->addButton(u"meetingJoinSheetJoin"_s, design::ButtonVariant::filled, l10n::pick(u"加入"_s, u"Join"_s));
    content->addCancelButton(u"meetingJoinSheetCancel"_s);

    QObject::connect(paste, &QAbstractButton::clicked, content, [content, field] {
        const QString text = QGuiApplication::clipboard()->text().trimmed();
        if (text.isEmpty()) {
            kit::showNotice(content, l10n::pick(u"剪贴板为空"_s, u"Clipboard is empty"_s));
            return;
        }
        field->setText(text);
        field->setCursorPosition(int(text.size()));
    });
    QObject::connect(fromClipboard, &QAbstractButton::clicked, content, [content] {
        design::ModalHost::finish(content, JoinSheetChoice{JoinSheetChoice::Kind::clipboard, {}});
    });
    QObject::connect(join, &QAbstractButton::clicked, content, [content, field] {
        design::ModalHost::finish(content, JoinSheetChoice{JoinSheetChoice::Kind::join, field->text().trimmed()});
    });
    QObject::connect(field, &QLineEdit::returnPressed, content, [content, field] {
        design::ModalHost::finish(content, JoinSheetChoice{JoinSheetChoice::Kind::done, field->text().trimmed()});
    });
    kit::defer(field, [field] { field->setFocus(Qt::OtherFocusReason); });
    return content;
}

} // namespace

MeetingHubPage::MeetingHubPage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
    , m_container(container)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *history = new design::IconButton(design::Icon::history, theme.colors.onSurface);
    history->setObjectName(u"meetingHubHistory"_s);
    connect(history, &QAbstractButton::clicked, this, [this] { kit::pushLocation(this, u"/meeting/history"_s); });
    m_history = history;
    m_topBar = new design::AppTopBar(QString(), {history});
    m_topBar->setBackButton(design::AppTopBar::BackButton::alwaysGoHomeWhenRoot);
    m_topBar->setElevation(0);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_topBar);
    retranslate();
}

void MeetingHubPage::retranslate()
{
    m_history->setToolTip(l10n::pick(u"会议历史"_s, u"Meeting history"_s));
    m_topBar->setTitle(l10n::pick(u"视频会议"_s, u"Video meeting"_s));
    m_body = kit::swapBody(m_layout, m_body, buildBody());
}

QWidget *MeetingHubPage::buildBody()
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(12);
    column->addWidget(meetingSectionHeading(l10n::pick(u"加入"_s, u"Join"_s)));
    column->addWidget(hubTile(u"meetingHubJoin"_s, design::Icon::login, l10n::pick(u"加入会议"_s, u"Join a meeting"_s),
                              l10n::pick(u"请输入 9 位数字会议号"_s, u"Enter the 9-digit meeting number"_s),
                              [this] { async::fireAndForget(_showJoinSheet(), "meeting_lobby"); }));
    column->addSpacing(12);
    column->addWidget(meetingSectionHeading(l10n::pick(u"发起与预约"_s, u"Start & schedule"_s)));
    column->addWidget(hubTile(u"meetingHubPersonal"_s, design::Icon::homeWork, l10n::pick(u"个人会议室"_s, u"Personal room"_s),
                              l10n::pick(u"你的固定会议室：会议号长期不变，适合反复邀请同一批人"_s,
                                         u"Your permanent room—the meeting ID stays the same for recurring invites"_s),
                              [this] { async::fireAndForget(_openPersonalRoom(), "meeting_lobby"); }));
    column->addWidget(hubTile(u"meetingHubQuick"_s, design::Icon::bolt, l10n::pick(u"快速会议"_s, u"Quick meeting"_s),
                              l10n::pick(u"每次新建一场会议、新的会议号；可选视频或仅语音，适合临时约聊"_s,
                                         u"Creates a new room each time with a new ID—video or audio only, for ad-hoc calls"_s),
                              [this] { async::fireAndForget(_showQuickMeetingSheet(), "meeting_lobby"); }));
    column->addWidget(hubTile(u"meetingHubSchedule"_s, design::Icon::eventAvailable,
                              l10n::pick(u"预约会议"_s, u"Schedule a meeting"_s),
                              l10n::pick(u"可生成日历与提醒"_s, u"Create calendar invites and reminders"_s),
                              [this] { kit::pushLocation(this, u"/meeting/schedule"_s); }));
    column->addStretch(1);
    return new MeetingPcConstrainedBody(kit::scrollBody(list), 560);
}

QCoro::Task<> MeetingHubPage::_showQuickMeetingSheet()
{
    design::ModalHost *host = design::ModalHost::of(this);
    if (!host)
        co_return;
    const auto self = navigation::ownerGuard(this);
    auto showing = host->showSheet(quickMeetingSheet());
    const std::any answer = co_await showing;
    const auto *mode = std::any_cast<MeetingCallMode>(&answer);
    if (!mode || !self)
        co_return;
    auto starting = _startQuick(*mode);
    co_await starting;
}

QCoro::Task<> MeetingHubPage::_startQuick(MeetingCallMode mode)
{
    auto starting = startRoom(l10n::pick(u"发起会议"_s, u"Start a meeting"_s), quickTopic(), mode, false);
    co_await starting;
}

QCoro::Task<> MeetingHubPage::_openPersonalRoom()
{
    auto starting = startRoom(personalTopic(), personalTopic(), MeetingCallMode::video, true);
    co_await starting;
}

QCoro::Task<> MeetingHubPage::startRoom(QString sheetTitle, QString defaultTopic, MeetingCallMode mode, bool personal)
{
    const auto self = navigation::ownerGuard(this);
    auto asking = showMeetingStartOptionsSheet(this, m_container, sheetTitle);
    const std::optional<MeetingStartOptionsPayload> options = co_await asking;
    if (!self || !options)
        co_return;
    const QString password = meetingDefaultNumericPassword();
    try {
        const MeetingRepository repository = m_container.read(meetingRepositoryProvider);
        auto creating = repository.createRoom(options->inviteIds, options->joinPolicy, meetingCallModeName(mode),
                                              password, defaultTopic, true, {.personal = personal});
        const MeetingRoom room = co_await creating;
        if (!self)
            co_return;
        const QString title = room.topic.trimmed().isEmpty() ? defaultTopic : room.topic;
        // A personal room that already exists keeps its own password; the service says which.
        const QString known = room.password.isEmpty() ? password : room.password;
        pushMeetingPrejoin(this, mode, room.roomCode, room.id, title, known);
    } catch (...) {
        if (self)
            kit::showNotice(this, kit::shownFailureText(std::current_exception()));
    }
}

QCoro::Task<> MeetingHubPage::_showJoinSheet()
{
    design::ModalHost *host = design::ModalHost::of(this);
    if (!host)
        co_return;
    const auto self = navigation::ownerGuard(this);
    auto showing = host->showSheet(joinSheet(), {.maxHeightFraction = 1.0});
    const std::any answer = co_await showing;
    const auto *choice = std::any_cast<JoinSheetChoice>(&answer);
    if (!choice || !self)
        co_return;
    switch (choice->kind) {
    case JoinSheetChoice::Kind::clipboard: {
        auto joining = _joinFromClipboard();
        co_await joining;
        break;
    }
    case JoinSheetChoice::Kind::join:
        if (choice->text.isEmpty()) {
            kit::showNotice(this, nineDigitHint());
        } else {
            auto joining = _joinByLookupCode(choice->text);
            co_await joining;
        }
        break;
    case JoinSheetChoice::Kind::done:
        if (!choice->text.isEmpty()) {
            auto joining = _joinByLookupCode(choice->text);
            co_await joining;
        }
        break;
    }
}

QCoro::Task<> MeetingHubPage::_joinByLookupCode(QString text)
{
    const QString code = text.trimmed();
    if (!isNineDigitMeetingNumber(code)) {
        kit::showNotice(this, nineDigitHint());
        co_return;
    }
    const auto self = navigation::ownerGuard(this);
    if (!self)
        co_return;
    const l10n::AppLocalizations &localizations = l10n::activeLocalizations();
    try {
        const MeetingRepository repository = m_container.read(meetingRepositoryProvider);
        auto lookingUp = repository.lookupByCode(code);
        const std::optional<MeetingRoom> room = co_await lookingUp;
        if (!self)
            co_return;
        if (!room || room->id < 1) {
            kit::showNotice(this, nineDigitHint());
            co_return;
        }
        auto joining = meetingJoinFromLookupRoom(this, m_container, *room, localizations);
        co_await joining;
    } catch (...) {
        if (self)
            kit::showNotice(self.get(), meetingJoinFailureMessage(localizations, std::current_exception()));
    }
}

QCoro::Task<> MeetingHubPage::_joinFromClipboard()
{
    const MeetingClipboardJoin join = meetingClipboardJoin(QGuiApplication::clipboard()->text());
    switch (join.kind) {
    case MeetingClipboardJoin::Kind::empty:
        kit::showNotice(this, l10n::pick(u"剪贴板为空"_s, u"Clipboard is empty"_s));
        break;
    case MeetingClipboardJoin::Kind::inviteLink:
        pushMeetingInviteLanding(this, join.link->code, join.password, join.link->rid);
        break;
    case MeetingClipboardJoin::Kind::number: {
        auto joining = _joinByLookupCode(join.number);
        co_await joining;
        break;
    }
    case MeetingClipboardJoin::Kind::unsupported:
        kit::showNotice(this, l10n::pick(u"仅支持 9 位数字会议号，或剪贴板中的完整邀请链接"_s,
                                                   u"Use a 9-digit meeting number, or a full invite link from the clipboard"_s));
        break;
    }
}

} // namespace velmora::meeting
