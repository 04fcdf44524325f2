#pragma once

#include "core/navigation/page.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

namespace velmora::splash {

// "/splash", where every start begins: the wordmark and the attestation badge over two decorative
// circles, with "Skip" (to "/login") and "Enter app" (to "/"). Once the session is known, a signed-in
// user moves on to "/" by itself.
class SplashPage : public navigation::Page
{
    Q_OBJECT
public:
    explicit SplashPage(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~SplashPage() override;

    void retranslate() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> continueWhenSignedIn();

    bool m_started = false;
    std::vector<std::function<void()>> m_translations;
};

} // namespace velmora::splash
