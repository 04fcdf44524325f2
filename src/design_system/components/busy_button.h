#pragma once

#include "design_system/components/theme_button.h"

namespace velmora::design {

class Spinner;

// A ThemeButton whose action runs for a while: while busy it shows a small spinner in place of its
// label and keeps its size. Busy says nothing about being enabled; the owner decides both.
class BusyButton : public ThemeButton
{
    Q_OBJECT
public:
    BusyButton(ButtonVariant variant, const QString &label, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    // The label, also while the spinner hides it.
    QString label() const { return m_label; }
    void setLabel(const QString &label);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSpinner();

    QString m_label;
    Spinner *m_spinner;
    mutable QSize m_labelHint;
    bool m_busy = false;
};

} // namespace velmora::design
