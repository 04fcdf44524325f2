#pragma once

#include <QString>

class QWidget;

namespace velmora::navigation {

// What page frames need of the router: whether there is a page to go back to, going back, and opening
// a location. The router's view implements it; widgets find it through their ancestors.
class Navigator
{
public:
    virtual ~Navigator() = default;

    virtual bool canPop() const = 0;
    virtual void pop() = 0;
    virtual void go(const QString &location) = 0;

    // The nearest ancestor of `widget` (itself included) that is a Navigator; null when there is none.
    static Navigator *of(const QWidget *widget);
};

} // namespace velmora::navigation
