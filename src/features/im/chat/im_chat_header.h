#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace velmora::design {
class IconButton;
class StyledLabel;
}

namespace velmora::im {

// The conversation screen's header: white with a thin bottom border, a back button, the title in bold
// over one line of presence (a 7 px dot, green online and grey offline, when the state is known), and
// the "更多" button of the conversation menu.
class ImChatHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    // Without onMore the menu button is inert.
    ImChatHeader(std::function<void()> onBack, std::function<void()> onMore, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setPresence(std::optional<bool> online, const QString &text);

    std::optional<bool> online() const { return m_online; }
    design::IconButton *moreButton() const { return m_more; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    design::StyledLabel *m_title;
    QWidget *m_dot;
    design::StyledLabel *m_subtitle;
    design::IconButton *m_more;
    std::optional<bool> m_online;
};

} // namespace velmora::im
