#pragma once

#include "core/state/consumer_scope.h"

#include <QPointer>
#include <QWidget>

#include <type_traits>

namespace velmora::navigation {

// The base of every routed page. A page has no background of its own (the root canvas shows through),
// owns its provider subscriptions, and learns when it has been closed so that coroutines started by it
// stop touching it.
//
//     QCoro::Task<> SettingsPage::reload()
//     {
//         auto self = ownerGuard(this);
//         auto profile = co_await m_repository->profile();
//         if (!self) co_return;   // closed or destroyed while we waited
//         showProfile(profile);
//     }
class Page : public QWidget
{
    Q_OBJECT
public:
    explicit Page(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~Page() override;

    // Subscriptions that end when the page closes. A page whose own destructor changes providers calls
    // closePage() first, so that no callback reaches its half-destroyed members.
    state::ConsumerScope &scope() { return m_scope; }

    // True from construction until closePage() or destruction.
    bool isOpen() const { return !m_closed; }
    // Called by the navigator when the page leaves the stack: ends the subscriptions, turns every owner
    // guard false and emits closed(). Idempotent; destruction does the same without the signal.
    void closePage();

    // Sets every text of the page again in the active language. Called on a language change.
    virtual void retranslate() {}

    // The window's back action while this page is on top and no modal is open: true when the page has
    // taken it, so that its route is not popped (a running call hangs up instead of leaving).
    virtual bool takeBackAction() { return false; }

Q_SIGNALS:
    void closed();

protected:
    void changeEvent(QEvent *event) override;

private:
    bool m_closed = false;
    state::ConsumerScope m_scope; // last: ends first
};

// True while the page that holds `widget` (the widget itself or its nearest Page above it) is open; true
// for a widget on no page (a sheet or dialog of the modal layer). `widget` must exist.
bool pageOfWidgetIsOpen(const QWidget *widget);

// The one guard of a screen's asynchronous work across a co_await: true while the owner exists and,
// for a widget, while the page that holds it (itself, when it is a Page) is still open.
//
//     auto self = navigation::ownerGuard(this);   // before the first wait
//     co_await ...;
//     if (!self) co_return;                       // after every one
template<typename T>
class OwnerGuard
{
public:
    explicit OwnerGuard(T *owner)
        : m_owner(owner)
    {
    }

    explicit operator bool() const
    {
        if (!m_owner)
            return false;
        if constexpr (std::is_base_of_v<Page, T>)
            return m_owner->isOpen();
        else if constexpr (std::is_base_of_v<QWidget, T>)
            return pageOfWidgetIsOpen(m_owner.data());
        else
            return true;
    }
    T *get() const { return m_owner.data(); }
    T *operator->() const { return m_owner.data(); }

private:
    QPointer<T> m_owner;
};

template<typename T>
OwnerGuard<T> ownerGuard(T *owner)
{
    return OwnerGuard<T>(owner);
}

} // namespace velmora::navigation
