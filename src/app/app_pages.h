#pragma once

// The pages the router builds by itself (stand-ins, the invalid call screen, the error screen) and the
// factory that turns a router entry into a page through the registry of page builders.

#include "core/navigation/navigator_view.h"
#include "core/navigation/page.h"
#include "core/navigation/page_registry.h"

#include <memory>

namespace velmora::app {

// Stands in for a route whose page no feature has registered yet: shows the route's name.
class RouteStandInPage : public navigation::Page
{
    Q_OBJECT
public:
    RouteStandInPage(state::ProviderContainer &container, const QString &routeName, QWidget *parent = nullptr);
    QString routeName() const { return m_routeName; }

private:
    QString m_routeName;
};

// "/im/rtc-call" without a record whose SFU session is valid: no app bar, one centred text.
class InvalidCallParametersPage : public navigation::Page
{
    Q_OBJECT
public:
    explicit InvalidCallParametersPage(state::ProviderContainer &container, QWidget *parent = nullptr);
};

// The router's own screen for a location that matches no route (or redirects too often): the error
// and a button home.
class RouteErrorPage : public navigation::Page
{
    Q_OBJECT
public:
    RouteErrorPage(state::ProviderContainer &container, const QString &error, QWidget *parent = nullptr);
};

// Features register their page builders here; routes without one get a RouteStandInPage.
void registerFeaturePages(navigation::PageRegistry &registry);

// Builds the page of a router entry: the error screen, the invalid call screen, the registered
// builder's page, or the stand-in.
navigation::NavigatorView::PageFactory makeAppPageFactory(state::ProviderContainer &container,
                                                          std::shared_ptr<const navigation::PageRegistry> registry);

} // namespace velmora::app
