#include "features/meeting/lobby/meeting_history_page.h"

#include "features/auth/application/auth_profile.h"
#include "features/meeting/application/meeting_navigation.h"
#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/lobby/meeting_pc_constrained_body.h"
#include "features/meeting/screens/meeting_screen_widgets.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/decorated_box.h"
#include "design_system/components/filter_button_row.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"
#include "screen_kit/deferral.h"
#include "screen_kit/load_error_view.h"
#include "screen_kit/scroll_body.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

enum HistoryState { loadingState, failedState, emptyState, listState };

// One meeting: an outlined card with its topic (or number), "会议号 <number> · —" and a chevron.
QWidget *historyCard(const MeetingRoom &room, std::function<void()> onTap)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *card = new design::DecoratedBox;
    card->setObjectName(u"meetingHistoryRoom%1"_s.arg(room.id));
    card->setDecoration({.fill = Qt::transparent, .borderColor = theme.colors.outlineVariant, .borderWidth = 1, .radius = 12});
    card->setPadding(QMargins(16, 12, 12, 12));
    card->setTapCallback(std::move(onTap));
    auto *row = new QHBoxLayout;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *title = new design::StyledLabel(room.topic.isEmpty() ? room.roomCode : room.topic,
                                          theme.text.titleMedium.withColor(theme.colors.onSurface));
    title->setMaxLines(2);
    texts->addWidget(title);
    texts->addWidget(meetingMutedLine(l10n::pick(u"会议号 "_s, u"Room "_s) + room.roomCode + u" · —"_s));
    row->addLayout(texts, 1);
    row->addWidget(new design::IconView(design::Icon::chevronRight, design::onSurfaceVariant(), 20));
    card->contentLayout()->addLayout(row);
    return card;
}

} // namespace

MeetingHistoryPage::MeetingHistoryPage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
    , m_container(container)
{
    m_topBar = new design::AppTopBar(QString());
    m_topBar->setElevation(0);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(12);
    m_search = new QLineEdit;
    m_search->setObjectName(u"meetingHistorySearch"_s);
    column->addWidget(meetingFilledField(m_search, QString(), design::Icon::search));
    connect(m_search, &QLineEdit::textChanged, this, &MeetingHistoryPage::rebuild);
    m_filters = new QVBoxLayout;
    m_filters->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_filters);

    auto *states = new QWidget;
    m_states = new QStackedLayout(states);
    auto *loading = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new design::Spinner, 0, Qt::AlignCenter);
    m_states->addWidget(loading);
    m_failedView = makeFailedView();
    m_states->addWidget(m_failedView);
    auto *empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(empty);
    m_emptyText = meetingMutedLine(QString());
    m_emptyText->setObjectName(u"meetingHistoryEmpty"_s);
    m_emptyText->setAlignment(Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch(1);
    m_states->addWidget(empty);
    auto *listContent = new QWidget;
    m_list = new QVBoxLayout(listContent);
    m_list->setContentsMargins(0, 0, 0, 16);
    m_list->setSpacing(12);
    m_states->addWidget(kit::scrollBody(listContent));
    column->addWidget(states, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_topBar);
    layout->addWidget(new MeetingPcConstrainedBody(body, 560), 1);
    retranslate();
    kit::defer(this, [this] { async::fireAndForget(_load(), "meeting_lobby"); });
}

QWidget *MeetingHistoryPage::makeFailedView()
{
    return new kit::LoadErrorView(l10n::pick(u"加载失败"_s, u"Could not load"_s),
                                  l10n::pick(u"请检查网络后重试"_s, u"Check the connection and try again"_s),
                                  u"meetingHistoryReload"_s, [this] { return _load(); });
}

void MeetingHistoryPage::retranslate()
{
    m_topBar->setTitle(l10n::pick(u"会议历史"_s, u"Meeting history"_s));
    m_search->setPlaceholderText(l10n::pick(u"搜索会议主题或会议号"_s, u"Search topic or meeting ID"_s));
    m_emptyText->setText(l10n::pick(u"没有匹配的会议记录"_s, u"No matching meetings"_s));
    // The load-error view takes its texts when it is made: a new one takes the old one's place.
    QWidget *failed = makeFailedView();
    const int at = m_states->indexOf(m_failedView);
    const int current = m_states->currentIndex();
    m_states->insertWidget(at, failed);
    m_states->removeWidget(m_failedView);
    delete m_failedView;
    m_failedView = failed;
    m_states->setCurrentIndex(current);
    rebuildFilters();
    rebuild();
}

qint64 MeetingHistoryPage::myUserId() const
{
    const auto profile = m_container.read(auth::authProfileProvider);
    if (const auto *user = profile.valueOrNull(); user && *user)
        return (*user)->id;
    return 0;
}

QCoro::Task<> MeetingHistoryPage::_load()
{
    const auto self = navigation::ownerGuard(this);
    m_loading = true;
    m_failed = false;
    rebuild();
    try {
        const MeetingRepository repository = m_container.read(meetingRepositoryProvider);
        auto listing = repository.listMyRooms();
        QList<MeetingRoom> rooms = co_await listing;
        if (!self)
            co_return;
        m_rooms = std::move(rooms);
    } catch (...) {
        if (!self)
            co_return;
        m_failed = true;
    }
    m_loading = false;
    rebuild();
}

void MeetingHistoryPage::setKind(std::optional<MeetingHistoryKind> kind)
{
    m_kind = kind;
    rebuildFilters();
    rebuild();
}

void MeetingHistoryPage::rebuildFilters()
{
    while (QLayoutItem *item = m_filters->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const int selected = !m_kind ? 0 : *m_kind == MeetingHistoryKind::hosted ? 1 : 2;
    auto *row = new design::FilterOutlineButtonRow(
        {l10n::pick(u"全部"_s, u"All"_s), l10n::pick(u"我主持的"_s, u"Hosted"_s), l10n::pick(u"我参与的"_s, u"Joined"_s)},
        selected,
        [this, selected](int index) {
            // "全部" always clears the kind; the two others toggle theirs.
            if (index == 0 || index == selected)
                setKind(std::nullopt);
            else
                setKind(index == 1 ? MeetingHistoryKind::hosted : MeetingHistoryKind::joined);
        },
        8);
    row->setObjectName(u"meetingHistoryFilters"_s);
    m_filters->addWidget(row);
}

void MeetingHistoryPage::rebuild()
{
    if (m_loading) {
        m_states->setCurrentIndex(loadingState);
        return;
    }
    if (m_failed) {
        m_states->setCurrentIndex(failedState);
        return;
    }
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QList<MeetingRoom> shown = meetingHistoryFiltered(m_rooms, m_kind, m_search->text(), myUserId());
    for (const MeetingRoom &room : shown) {
        m_list->addWidget(historyCard(room, [this, room] {
            pushMeetingPrejoin(this, room.isAudioMode() ? MeetingCallMode::audio : MeetingCallMode::video, room.roomCode,
                               room.id, room.topic);
        }));
    }
    m_list->addStretch(1);
    m_states->setCurrentIndex(shown.isEmpty() ? emptyState : listState);
}

} // namespace velmora::meeting
