#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>


namespace velmora::async {
class Timer;
}

namespace velmora::design {

// What one snackbar shows and how it leaves.
struct SnackBarSpec
{
    enum class Look {
        plain,    // the theme's snackbar defaults (radius 8, elevation 6)
        standard, // radius 10, elevation 2, 94% opaque
        emphasis, // radius 12, elevation 4, a groups icon before the message, an action button
    };
    enum class Swipe { down, horizontal };

    QString message;
    Look look = Look::plain;
    std::chrono::milliseconds duration{4000};
    // A persistent snackbar stays after its duration: it leaves only through its action, a swipe or
    // the next snackbar.
    bool persistent = false;
    QString actionLabel; // empty: no action
    Swipe swipe = Swipe::down;
};

// Shows snackbars floating over the bottom of a host widget, at most one at a time: a new snackbar
// always replaces the one on screen. While a modal layer (ModalHost) beside or inside the host has a
// modal open, a new snackbar stands above that modal's scrim instead of under it. Timers come from the
// time source, so tests drive them by hand.
class SnackBarMessenger : public QObject
{
    Q_OBJECT
public:
    // `scope` is the widget whose descendants find this messenger through of(): the host itself when
    // null, or an ancestor of the host, so that a root messenger also serves the layers beside its host
    // (dialogs, sheets and overlays). The messenger belongs to the scope.
    explicit SnackBarMessenger(QWidget *host, QWidget *scope = nullptr);
    ~SnackBarMessenger() override;

    void showSnackBar(const SnackBarSpec &snack);
    // A plain snackbar with the toolkit's standard duration of 4 s.
    void showPlain(const QString &message, std::chrono::milliseconds duration = std::chrono::milliseconds(4000));
    void hideCurrentSnackBar();

    QWidget *host() const { return m_host; }
    // The snackbar on screen; null when none.
    QWidget *currentSnackBar() const;
    QString currentMessage() const;

    // The messenger of the nearest ancestor of `widget` (itself included) that is a messenger's scope;
    // null when none.
    static SnackBarMessenger *of(const QWidget *widget);

Q_SIGNALS:
    void currentChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // An open modal layer beside the host (or inside it), over which a snackbar must stand; null when none.
    QWidget *openModalsOverHost() const;
    void place();

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_current;
    QString m_currentMessage;
    std::unique_ptr<async::Timer> m_timer;
};

// A process-wide handle to one messenger, for code that has no widget at hand.
class SnackBarMessengerKey
{
public:
    SnackBarMessenger *currentState() const { return m_messenger.data(); }
    void attach(SnackBarMessenger *messenger) { m_messenger = messenger; }

private:
    QPointer<SnackBarMessenger> m_messenger;
};

// The key of the root view's messenger: the root view attaches its messenger; code outside any page
// (session kick, IM notices) shows snackbars through currentState() and does nothing while it is null.
SnackBarMessengerKey &appRootScaffoldMessengerKey();

} // namespace velmora::design
