#pragma once

#include <QPointer>
#include <QWidget>

namespace velmora::app {

// The layer above every route (splash and login included). While an incoming call is offered it fills
// the window with the call panel; otherwise it is hidden and lets every input through. The panel and
// the offer come with the calls subsystem.
class ImIncomingCallLayer : public QWidget
{
    Q_OBJECT
public:
    explicit ImIncomingCallLayer(QWidget *parent = nullptr);

    // Shows `content` over the whole window (the layer takes ownership); null hides the layer again.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_content;
};

} // namespace velmora::app
