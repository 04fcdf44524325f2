/*
 * Builds a modal dialog of three stacked pages (opening, picture, failure) and runs a coroutine
 * that moves between them while the player opens the video. The constructor lays out the pages and
 * launches start(), which awaits initialize and then play; setStage() switches the visible page
 * and treats failed as final. The dialog can close during either wait, so the coroutine checks an
 * owner guard and m_disposed whenever it resumes. showImVideoPlaybackDialog() frames the whole
 * life: it hands the dialog to the modal host, waits for the close and then disposes the player.
 */
#include "features/im/screens/im_video_playback_dialog.h"

#include "features/im/content/media_links.h"
#include "features/im/screens/im_external_links.h"
#include "features/im/screens/im_media_saving.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/navigation/page.h"
#include "core/platform/platform_providers.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

namespace velmora::im {
namespace {

constexpr int kOpeningHeight = 120;
// 360 * 9 / 16 is 202.5, rounded up to 203.
constexpr QSize kPictureSize{360, 203}; // 16:9 within the phone-shaped window

design::ThemeButton *textButton(const QString &label, const char *objectName)
{
    auto *button = new design::ThemeButton(design::ButtonVariant::text, label);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

} // namespace

ImVideoPlaybackDialog::ImVideoPlaybackDialog(state::ProviderContainer &container, QString url, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_url(std::move(url))
    , m_opening(new QWidget)
    , m_picture(new QWidget)
    , m_failure(new QWidget)
{
    setObjectName(QStringLiteral("imVideoPlaybackDialog"));
    const design::AppTheme &theme = design::currentTheme();

    auto *spinner = new design::Spinner;
    spinner->setStrokeWidth(2);
    auto *opening = new QVBoxLayout(m_opening);
    opening->addWidget(spinner, 0, Qt::AlignCenter);
    m_opening->setFixedHeight(kOpeningHeight);

    m_picture->setFixedSize(kPictureSize);
    auto *picture = new QVBoxLayout(m_picture);
    picture->setContentsMargins(0, 0, 0, 0);

    auto *title = new design::StyledLabel(QStringLiteral("无法播放"),
                                          design::TextStyle{}.withSize(18).withWeight(600).withColor(theme.colors.onSurface));
    auto *text = new design::StyledLabel(QStringLiteral("可尝试在浏览器中打开该链接。"),
                                         design::TextStyle{}.withSize(14).withColor(theme.colors.onSurfaceVariant));
    auto *close = textButton(QStringLiteral("关闭"), "imVideoClose");
    auto *save = textButton(QStringLiteral("保存视频"), "imVideoSave");
    auto *browser = textButton(QStringLiteral("浏览器打开"), "imVideoOpenInBrowser");
    connect(close, &QAbstractButton::clicked, this, [this] { design::ModalHost::finish(this); });
    // Saving runs detached and nothing here finishes the dialog afterwards, unlike the browser
    // button, whose coroutine does.
    connect(save, &QAbstractButton::clicked, this, [this] {
        async::fireAndForget(imSaveNetworkUrlToDocuments(this, m_container, m_url,
                                                         imSuggestedFileNameFromUrl(m_url, QStringLiteral("video.mp4"))),
                             "im_video");
    });
    connect(browser, &QAbstractButton::clicked, this, [this] { async::fireAndForget(openInBrowser(), "im_video"); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(save);
    buttons->addWidget(browser);
    auto *failure = new QVBoxLayout(m_failure);
    failure->setContentsMargins(24, 20, 12, 8);
    failure->setSpacing(12);
    failure->addWidget(title);
    failure->addWidget(text);
    failure->addLayout(buttons);

    // The pages were created without a parent; adding them to the dialog's layout makes the dialog
    // their parent and owner.
    auto *stack = new QStackedLayout(this);
    stack->addWidget(m_opening);
    stack->addWidget(m_picture);
    stack->addWidget(m_failure);
    stack->setCurrentWidget(m_opening);

    // This comes last because a QCoro task runs at once up to its first suspension: with no
    // playback service, setStage(failed) is reached inside this constructor and needs the stack
    // above. A stageChanged emitted that early has no listener yet, so a caller reads stage()
    // instead.
    async::fireAndForget(start(), "im_video");
}

// Defined here because unique_ptr needs the complete VideoPlayer type, which the header only
// forward-declares. After dispose() the reset does nothing.
ImVideoPlaybackDialog::~ImVideoPlaybackDialog()
{
    // The player goes before its view, which the dialog's children hold.
    m_player.reset();
}

void ImVideoPlaybackDialog::dispose()
{
    // The flag is set before the player goes, so start() sees it whenever it resumes and does not
    // use the null m_player.
    m_disposed = true;
    m_player.reset();
}

void ImVideoPlaybackDialog::setStage(Stage stage)
{
    // Failed is final: if the player reports an error while play() is still pending, the later
    // setStage(playing) is dropped and the failure page stays.
    if (m_stage == stage || m_stage == Stage::failed)
        return;
    m_stage = stage;
    // The cast relies on the constructor having installed a QStackedLayout on the dialog.
    auto *stack = static_cast<QStackedLayout *>(layout());
    stack->setCurrentWidget(stage == Stage::opening ? m_opening : stage == Stage::playing ? m_picture : m_failure);
    adjustSize();
    Q_EMIT stageChanged(stage);
}

QCoro::Task<> ImVideoPlaybackDialog::start()
{
    const auto self = navigation::ownerGuard(this);
    try {
        platform::VideoPlaybackPlugin *service = m_container.read(platform::videoPlaybackPluginProvider);
        if (!service)
            throw std::runtime_error("no video playback service");
        m_player = service->createVideoPlayer();
        // The callback is set before initialize, so a failure during opening is reported too, as
        // is one long after this coroutine has ended.
        m_player->setCallbacks({.failed = [this](const QString &message) {
            log::write(u"im_video", u"playbackFailed", {{QStringLiteral("error"), message}});
            setStage(Stage::failed);
        }});
        m_view = m_player->createView(m_picture);
        m_picture->layout()->addWidget(m_view);
        auto opening = m_player->initialize(QUrl(m_url));
        co_await std::move(opening);
        // Order matters: self is tested first, because reading m_disposed needs a dialog that
        // still exists. Returning here keeps a closed dialog from starting playback.
        if (!self || m_disposed)
            co_return;
        auto playing = m_player->play();
        co_await std::move(playing);
        if (self && !m_disposed)
            setStage(Stage::playing);
    } catch (const std::exception &failure) {
        // An error that arrives after the close is dropped without a log entry, as there is no
        // page left to show it on.
        if (!self || m_disposed)
            co_return;
        log::write(u"im_video", u"openFailed", {{QStringLiteral("error"), QString::fromUtf8(failure.what())}});
        setStage(Stage::failed);
    }
}

QCoro::Task<> ImVideoPlaybackDialog::openInBrowser()
{
    const auto self = navigation::ownerGuard(this);
    auto opening = imLaunchExternalUrl(m_container, m_url);
    co_await std::move(opening);
    // Reached only once the launch has completed; if it throws, the dialog stays open. The guard
    // covers a dialog deleted during the wait.
    if (self)
        design::ModalHost::finish(self.get());
}

// The dialog keeps a reference to container, which must therefore outlive it; context is used only
// before the first suspension.
QCoro::Task<> showImVideoPlaybackDialog(QWidget *context, state::ProviderContainer &container, QString url)
{
    design::ModalHost *host = design::ModalHost::of(context);
    if (!host)
        co_return;
    // Created only after a host is found, so the early return leaves no unowned widget behind.
    auto *dialog = new ImVideoPlaybackDialog(container, std::move(url));
    QPointer<ImVideoPlaybackDialog> guard(dialog);
    auto showing = host->showDialog(dialog);
    co_await std::move(showing);
    // The host deletes the dialog later; its player goes now.
    if (guard)
        guard->dispose();
}

} // namespace velmora::im
