/*
 * Lists a room's cloud recordings in a modal sheet and saves a chosen one as a file. The
 * constructor, the retry button and pull to refresh all lead to _reload(), which fetches the rows,
 * updates the shared state and calls show() to rebuild the one visible child: spinner, failure,
 * empty message or rows. Requests are numbered so that only the newest answer counts. Downloads
 * run beside this, each with its own cancel token, and destroying the list cancels those still
 * pending.
 */
#include "features/meeting/in_call/more/meeting_recordings_sheet.h"

#include "features/meeting/application/meeting_recording_download.h"
#include "features/meeting/data/meeting_repository.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "core/network/cancel_token.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/pull_to_refresh.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "l10n/active_localization.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/scroll_body.h"
#include "screen_kit/tile.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// The list's box: 48% of the window's height, kept between 220 and 520.
int listBoxHeight(const QWidget *context)
{
    // A window 900 high gives 432; 400 gives 192, raised to 220; 1200 gives 576, cut to 520.
    // Without a window 700 is assumed, which gives 336.
    const QWidget *window = context ? context->window() : nullptr;
    const int height = window ? window->height() : 700;
    return std::clamp(int(height * 0.48), 220, 520);
}

// A centred message with the retry that a failed or empty list offers.
QWidget *messageWithRetry(const QString &name, const QString &text, std::function<void()> retry)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    design::StyledLabel *label = meetingLiveMuted(text);
    label->setAlignment(Qt::AlignHCenter);
    label->setObjectName(u"meetingRecordingsMessage"_s);
    column->addWidget(label);
    design::ThemeButton *again = meetingLiveButton(u"meetingRecordingsRetry"_s, l10n::pick(u"重试"_s, u"Retry"_s));
    QObject::connect(again, &QAbstractButton::clicked, box, std::move(retry));
    column->addWidget(again, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

} // namespace

// The input is whole seconds, so the milliseconds read .000; 0 shows as 1970-01-01 08:00:00.000 in
// a UTC+8 zone.
QString meetingRecordingStartText(qint64 startedAtSeconds)
{
    return QDateTime::fromSecsSinceEpoch(startedAtSeconds, Qt::UTC)
        .toLocalTime()
        .toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s);
}

MeetingHostRecordingsList::MeetingHostRecordingsList(state::ProviderContainer &container, qint64 roomId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_roomId(roomId)
{
    setObjectName(u"meetingRecordingsList"_s);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // Has to come after m_column is set: the coroutine runs at once up to its first suspension,
    // and show() adds to that column.
    async::fireAndForget(_reload(), "meeting_in_call");
}

MeetingHostRecordingsList::~MeetingHostRecordingsList()
{
    // Downloads are started detached, so closing the sheet would not stop them by itself. Finished
    // ones have already removed their token.
    for (const std::shared_ptr<network::CancelToken> &download : std::as_const(m_downloads))
        download->cancel(u"recordings sheet closed"_s);
}

QCoro::Task<> MeetingHostRecordingsList::_reload()
{
    const auto self = navigation::ownerGuard(this);
    // If reload 2 starts while reload 1 is waiting, m_listSeq is 2 and the answer of 1 is dropped,
    // even when it arrives first.
    const quint64 seq = ++m_listSeq;
    m_listing = true;
    // Rows already on screen stay there during a refresh; with none to keep, show() can put up the
    // spinner.
    if (!m_answered || m_rows.isEmpty())
        show();
    std::optional<QString> failure;
    QList<MeetingRecordingSummary> rows;
    try {
        const MeetingRepository meetings = m_container.read(meetingRepositoryProvider);
        auto listing = meetings.hostListMeetingRecordings(m_roomId);
        rows = co_await std::move(listing);
    } catch (...) {
        failure = kit::shownFailureText(std::current_exception());
    }
    // The guard is tested first, because m_listSeq must not be read once the widget is gone. A
    // superseded reload also leaves m_listing set for the newer one.
    if (!self || seq != m_listSeq)
        co_return;
    m_listing = false;
    m_answered = true;
    m_failure = failure;
    if (!failure)
        m_rows = rows;
    else
        m_rows.clear();
    show();
}

void MeetingHostRecordingsList::show()
{
    // The old child may be the one whose retry click led here, so it must not be deleted before
    // that signal returns. Hiding it keeps it from showing beside its replacement until the event
    // loop deletes it.
    if (m_current) {
        m_current->hide();
        m_current->deleteLater();
    }
    const auto retry = [this] { async::fireAndForget(_reload(), "meeting_in_call"); };
    // Comes before the failure test because m_failure keeps its old value during a retry; the
    // other way round, the old message would stay instead of the spinner.
    if (!m_answered || (m_listing && m_rows.isEmpty())) {
        auto *box = new QWidget;
        box->setObjectName(u"meetingRecordingsLoading"_s);
        auto *column = new QVBoxLayout(box);
        column->addWidget(new design::Spinner, 0, Qt::AlignCenter);
        m_current = box;
    } else if (m_failure) {
        m_current = messageWithRetry(u"meetingRecordingsFailed"_s,
                                     l10n::pick(u"加载录制列表失败"_s, u"Failed to load recordings"_s) + u"\n"_s + *m_failure,
                                     retry);
    } else if (m_rows.isEmpty()) {
        m_current = messageWithRetry(u"meetingRecordingsEmpty"_s, l10n::pick(u"暂无录制记录"_s, u"No recordings yet"_s), retry);
    } else {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const MeetingRecordingSummary &recording : std::as_const(m_rows)) {
            QWidget *trailing = nullptr;
            if (recording.canDownload()) {
                auto *save = new design::ThemeButton(design::ButtonVariant::text, QString());
                save->setLeadingIcon(design::Icon::download);
                save->setColors(Qt::transparent, Qt::white);
                save->setToolTip(l10n::pick(u"下载 zip"_s, u"Download zip"_s));
                save->setObjectName(u"meetingRecordingDownload:%1"_s.arg(recording.id));
                // Copied because the loop's reference points into m_rows, which a later reload
                // replaces.
                const qint64 id = recording.id;
                connect(save, &QAbstractButton::clicked, this,
                        [this, id] { async::fireAndForget(download(id), "meeting_in_call"); });
                trailing = save;
            }
            auto *row = new kit::Tile({.title = u"#"_s + QString::number(recording.id),
                                       .titleColor = Qt::white,
                                       .subtitle = recording.status + u" · "_s + meetingRecordingStartText(recording.startedAt),
                                       .trailing = trailing});
            row->setObjectName(u"meetingRecording:%1"_s.arg(recording.id));
            rows->addWidget(row);
            auto *divider = new QWidget;
            divider->setFixedHeight(1);
            divider->setAutoFillBackground(true);
            QPalette line = divider->palette();
            line.setColor(QPalette::Window, QColor(255, 255, 255, 30));
            divider->setPalette(line);
            rows->addWidget(divider);
        }
        // Takes up the spare height, so a short list stays at the top.
        rows->addStretch(1);
        QScrollArea *scroll = kit::scrollBody(list);
        scroll->setObjectName(u"meetingRecordingsRows"_s);
        // Hands back the task itself instead of detaching it, so the refresh control can await the
        // reload.
        new design::PullToRefresh(scroll, [this] { return _reload(); });
        m_current = scroll;
    }
    m_column->addWidget(m_current);
}

QCoro::Task<> MeetingHostRecordingsList::download(qint64 recordingId)
{
    const auto self = navigation::ownerGuard(this);
    const std::shared_ptr<network::CancelToken> cancel = network::CancelToken::create();
    // Registered before the await, so the destructor can find and cancel it.
    m_downloads.append(cancel);
    QString notice;
    try {
        auto saving = meetingSaveRecording(m_container, m_roomId, recordingId, cancel);
        const std::optional<QString> path = co_await std::move(saving);
        // No path counts as a failure without a reason; an exception adds its text in the handler
        // below.
        notice = path ? l10n::pick(u"已保存录制文件"_s, u"Recording file saved"_s) : l10n::pick(u"下载失败"_s, u"Download failed"_s);
    } catch (...) {
        notice = l10n::pick(u"下载失败"_s, u"Download failed"_s) + u": "_s
                 + kit::shownFailureText(std::current_exception(), l10n::pick(u"无法保存到下载文件夹"_s,
                                                                              u"Could not save it to the downloads folder"_s));
    }
    if (!self)
        co_return; // the sheet closed: the download was stopped and nothing was saved
    // Removes this download's token only; others still running stay cancellable.
    m_downloads.removeOne(cancel);
    kit::showNotice(self.get(), notice);
}

QCoro::Task<> showMeetingHostRecordingsSheet(QWidget *context, state::ProviderContainer &container, qint64 roomId)
{
    auto *content = new QWidget;
    content->setObjectName(u"meetingRecordingsSheet"_s);
    auto *list = new MeetingHostRecordingsList(container, roomId);
    // Creating the list already starts the first load, before the sheet is shown. Its fixed height
    // keeps the sheet's size steady as spinner, messages and rows replace each other.
    list->setFixedHeight(listBoxHeight(context));
    setMeetingLiveShell(content, l10n::pick(u"云端录制记录"_s, u"Cloud recording history"_s),
                        {meetingLiveMuted(l10n::pick(u"仅会议创建者可查看与下载；每次列表与下载会写入服务端审计日志。"_s,
                                                     u"Room creator only. Listing and downloads are audited on the server."_s)),
                         list, meetingLiveCloseButton(content, u"meetingRecordingsClose"_s)},
                        QMargins(16, 8, 16, 8));
    auto showing = showMeetingLiveSheet(context, content);
    co_await std::move(showing);
}

} // namespace velmora::meeting
