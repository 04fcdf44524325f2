#pragma once

// The application's route table (signed in) with some of the workspace's pages and stand-ins for the
// rest, under a modal layer and a messenger whose every notice is recorded.

#include "app/app_pages.h"
#include "app/app_routes.h"
#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page_registry.h"
#include "core/state/provider_container.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/snack_bar_messenger.h"
#include "design_system/tokens/design_tokens.h"
#include "support/active_language.h"
#include "support/run_queued_turns.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace velmora::workspace {

// A click in the middle of `widget`, and the turns of events that it queued: what a tap on these pages
// does (a notice, a push, a sheet) has then happened, and what it did not do will not come later.
inline void tap(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    ASSERT_TRUE(velmora::testing::runQueuedTurns());
}

class WorkspacePagesTest : public ::testing::Test
{
protected:
    // The pages that `registerPages` adds are built; the other routes show stand-ins.
    explicit WorkspacePagesTest(const std::function<void(navigation::PageRegistry &)> &registerPages)
        : router(app::makeAppRouteResolver([] { return app::SessionState::signedIn; }), QStringLiteral("/"))
    {
        auto registry = std::make_shared<navigation::PageRegistry>();
        registerPages(*registry);
        root.resize(414, 736);
        view = new navigation::NavigatorView(router, app::makeAppPageFactory(container, registry), &root);
        view->setGeometry(root.rect());
        host = new design::ModalHost(&root);
        host->setGeometry(root.rect());
        messenger = new design::SnackBarMessenger(&root);
        QObject::connect(messenger, &design::SnackBarMessenger::currentChanged, messenger, [this] {
            const QString message = messenger->currentMessage();
            if (!message.isEmpty())
                notices.append(message);
        });
        root.show();
    }

    // Opens `location` on top of the home route and returns its page as a T (null when it is not one).
    template<typename T>
    T *open(const QString &location)
    {
        async::fireAndForget(router.push(location), "test");
        EXPECT_TRUE(QTest::qWaitFor([&] { return router.currentLocation() == location; }, 2000)) << location.toStdString();
        EXPECT_TRUE(velmora::testing::runQueuedTurns());
        return qobject_cast<T *>(view->currentPage());
    }

    QStringList paths() const
    {
        QStringList result;
        for (const auto *entry : router.entries())
            result.append(entry->location);
        return result;
    }


    // Saves what the window shows as `file` in `dir` once the page has slid in and painted: what the X
    // server shows under the xcb platform (xvfb-run for docs/screenshots/workspace), the widget's own
    // rendering otherwise. The canvas colour of the application fills the background.
    bool saveWindowPicture(const QString &dir, const QString &file)
    {
        QPalette palette = root.palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(design::tokens::kCanvasLight));
        root.setPalette(palette);
        root.setAutoFillBackground(true);
        QTest::qWait(500);
        const QPixmap shot = QGuiApplication::platformName() == QLatin1StringView("xcb")
                                 ? root.screen()->grabWindow(root.winId())
                                 : root.grab();
        return shot.save(QDir(dir).filePath(file));
    }

    // The notices shown since the last call, once the turns queued before it have run.
    QStringList takeNotices()
    {
        EXPECT_TRUE(velmora::testing::runQueuedTurns());
        return std::exchange(notices, {});
    }

    velmora::testing::ActiveLanguage language{"en"};
    state::ProviderContainer container;
    navigation::AppRouter router;
    QWidget root;
    navigation::NavigatorView *view = nullptr;
    design::ModalHost *host = nullptr;
    design::SnackBarMessenger *messenger = nullptr;
    QStringList notices;
};

} // namespace velmora::workspace
