#pragma once

// The group's members as one painted list: a row per member (letter avatar, name, one line of state, a
// menu button or a chevron), painted only where the page's scroll area shows it, so a group of
// thousands costs what the visible rows cost. A tap on a row asks for the member's profile, a tap on
// its menu button for its menu.

#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace velmora::im {

struct ImGroupMemberRow
{
    QString letter;
    QString title;
    QString subtitle;
    bool hasMenu = false;

    bool operator==(const ImGroupMemberRow &) const = default;
};

class ImGroupMemberListView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;

    explicit ImGroupMemberListView(QWidget *parent = nullptr);

    void setRows(QList<ImGroupMemberRow> rows);
    const QList<ImGroupMemberRow> &rows() const { return m_rows; }
    // Taps are ignored while a request of the page runs.
    void setInteractive(bool interactive);

    // Where row `index` and its menu button lie, in the view's coordinates.
    QRect rowRect(int index) const;
    QRect menuButtonRect(int index) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void memberTapped(int index);
    void menuRequested(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The avatars' tinted circle, drawn once per pixel ratio.
    const QPixmap &avatarDisc();

    QList<ImGroupMemberRow> m_rows;
    QPixmap m_disc;
    bool m_interactive = true;
};

} // namespace velmora::im
