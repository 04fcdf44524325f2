#pragma once

// A finance page in a phone-sized root with the in-window modal layer and the snackbar messenger, in
// a language the test chooses; every notice is recorded.

#include "core/state/provider_container.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/snack_bar_messenger.h"
#include "design_system/utils/ui_language.h"
#include "l10n/active_localization.h"
#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"
#include "support/run_queued_turns.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace velmora::workspace {

class FinancePageFixture : public ::testing::Test
{
protected:
    FinancePageFixture()
        : m_before(&l10n::activeLocalizations())
    {
        useLanguage("zh");
        design::setChineseUiProbe([] { return l10n::isChineseActive(); });
        root.resize(414, 736);
        canvas = new QWidget(&root);
        canvas->setGeometry(root.rect());
        host = new design::ModalHost(&root);
        messenger = new design::SnackBarMessenger(canvas, &root);
        QObject::connect(messenger, &design::SnackBarMessenger::currentChanged, messenger, [this] {
            if (!messenger->currentMessage().isEmpty())
                notices.append(messenger->currentMessage());
        });
        root.show();
    }
    ~FinancePageFixture() override
    {
        page.reset();
        delete host;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        design::setChineseUiProbe({});
        l10n::setActiveLocalizations(*m_before);
    }

    static void useLanguage(const char *tag)
    {
        l10n::setActiveLocalizations(l10n::lookupAppLocalizations(l10n::AppLocale::parse(QString::fromLatin1(tag))));
    }

    // Runs the turns that a click, a dialog's answer or a change queued: what it leads to on these pages
    // (a notice, a filter, a layout) has then happened, and what it did not do will not come later.
    static void settle() { ASSERT_TRUE(velmora::testing::runQueuedTurns()); }

    template<typename P>
    P *show(std::unique_ptr<P> made)
    {
        P *raw = made.get();
        raw->setParent(canvas);
        raw->setGeometry(canvas->rect());
        raw->show();
        page.reset(made.release());
        settle();
        return raw;
    }

    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        T *widget = page ? page->findChild<T *>(name) : nullptr;
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    // The open modal's widget of that name.
    template<typename T = QWidget>
    T *inModal(const QString &name) const
    {
        if (!QTest::qWaitFor([this] { return host->count() > 0; }, 2000))
            return nullptr;
        return host->topContent()->findChild<T *>(name);
    }

    bool waitForModalsClosed() const
    {
        return QTest::qWaitFor([this] { return host->count() == 0; }, 2000);
    }

    state::ProviderContainer container;
    QWidget root;
    QWidget *canvas = nullptr;
    design::ModalHost *host = nullptr;
    design::SnackBarMessenger *messenger = nullptr;
    std::unique_ptr<QWidget> page;
    QStringList notices;

private:
    const l10n::AppLocalizations *m_before;
};

} // namespace velmora::workspace
