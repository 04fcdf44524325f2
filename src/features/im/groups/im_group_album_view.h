#pragma once

// The scrolling body of the group album: the cover strip (16:9, across the width), then the pictures and
// videos in a grid of three square columns, or, without any, a pane that fills the rest of the height.
//
// Cells fetch their pictures lazily: a cell asks for its preview only once it comes within half a
// screen of the visible part, decoded at the cell's size through the shared image cache, and a cell
// that scrolls out of that band while its picture is still on its way gives it up (the fetch is
// cancelled when no other view waits for it). A picture already shown stays.

#include "features/im/groups/im_group_album_rules.h"

#include <QList>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>

namespace velmora::im {

struct ImGroupAlbumContent
{
    std::optional<QString> coverUrl; // resolved; none without a cover
    bool owner = false;
    QList<ImAlbumCell> cells; // in the order shown
    QString emptyMessage;     // the empty pane's line

    friend bool operator==(const ImGroupAlbumContent &, const ImGroupAlbumContent &) = default;
};

struct ImGroupAlbumActions
{
    std::function<void()> pickCover;                   // the owner's strip without a cover, or its chip
    std::function<void(const QString &)> openCover;    // a tap on a cover
    std::function<void(const ImAlbumCell &)> openCell; // a tap on a cell
};

class ImGroupAlbumView : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    static constexpr int kPadding = 12;
    static constexpr int kSpacing = 6;

    explicit ImGroupAlbumView(ImGroupAlbumActions actions, QWidget *parent = nullptr);

    // Shows `content`; the strip and the grid are built again only when what they show has changed, so
    // the cells keep their pictures across reloads.
    void setContent(const ImGroupAlbumContent &content);
    const ImGroupAlbumContent &content() const { return m_content; }

    // The grid cells in the order shown (object name "albumCell:<message id>"), the strip (object name
    // "albumCoverStrip") or null, and the empty pane ("albumEmpty") or null.
    const QList<QWidget *> &cells() const { return m_cells; }
    QWidget *coverStrip() const { return m_strip; }
    QWidget *emptyPane() const { return m_empty; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildStrip();
    void rebuildGrid();
    void placeChildren();
    void loadNearCells();

    ImGroupAlbumActions m_actions;
    ImGroupAlbumContent m_content;
    bool m_built = false;
    QWidget *m_body;
    QWidget *m_strip = nullptr;
    QWidget *m_empty = nullptr;
    QList<QWidget *> m_cells;
};

} // namespace velmora::im
