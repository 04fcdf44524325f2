#pragma once

#include <QList>
#include <QWidget>

#include <functional>

namespace velmora::design {

class StyledLabel;

// The top bar of a page, 56 high: an optional leading button, the title in the theme's top-bar title
// style (not centred), and the action widgets at the trailing end.
//
// By default the leading button is a back arrow that shows only when the navigator above the bar has a
// page to go back to, and pops it. A feature page may ask for a back arrow that always shows and goes
// home when there is nothing to pop, for a close icon that always shows and pops (a flow's first step
// closing it), or for no leading button at all. setLeadingAction() replaces what the button does.
class AppTopBar : public QWidget
{
    Q_OBJECT
public:
    enum class BackButton { whenCanPop, alwaysGoHomeWhenRoot, close, hidden };

    explicit AppTopBar(const QString &title, const QList<QWidget *> &actions = {}, QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);
    // A view shown in place of the title text (a wordmark), at its preferred size, centred vertically.
    // The bar takes it over.
    void setTitleWidget(QWidget *widget);
    QWidget *titleWidget() const { return m_titleWidget; }
    void setBackButton(BackButton mode);
    // What the leading button runs instead of going back; empty restores going back.
    void setLeadingAction(std::function<void()> action);
    // Elevation of the bar (the theme's 1 by default; feature pages use 0).
    void setElevation(qreal elevation);
    // Raises the bar to the theme's scrolled-under elevation while content scrolls beneath it.
    void setScrolledUnder(bool scrolledUnder);

    // Whether the leading button is shown; re-evaluated whenever the bar is shown and by refreshLeading().
    bool hasBackButton() const;
    QWidget *backButton() const { return m_back; }
    void refreshLeading();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void goBack();
    void layoutContent();
    qreal currentElevation() const;

    StyledLabel *m_title;
    QWidget *m_titleWidget = nullptr;
    QWidget *m_back;
    QList<QWidget *> m_actions;
    BackButton m_mode = BackButton::whenCanPop;
    std::function<void()> m_leadingAction;
    qreal m_elevation = -1; // -1: the theme's
    bool m_scrolledUnder = false;
};

} // namespace velmora::design
