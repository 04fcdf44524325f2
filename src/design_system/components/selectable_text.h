#pragma once

#include "design_system/theme/text_style.h"

#include <QList>
#include <QTextEdit>

namespace velmora::design {

// Read-only text that the user can select and copy (the platform's copy menu, Ctrl+C), wrapped to its
// width and as tall as its lines; a run without a break opportunity (a long link, a pasted blob) wraps
// anywhere rather than running past the edge. The text is always plain: styled ranges are applied as
// formats, so markup in the text shows as typed.
//
// Laying out text takes the GUI thread, and longer than linearly for long runs: only a start of the
// text is laid out and shown, followed by "…": at most kMaxShownCharacters, at most kMaxShownJoiners
// zero-width joiners (joined emoji cost a hundred times what letters do to shape), at most
// kMaxShownLines lines (each line break begins a layout of its own), and of a cluster longer than
// kMaxShownClusterUnits only its start. Any message then shows its first frame within 50 ms. A
// selection that reaches the "…" copies the whole rest of the text, so all of it can still be copied.
class SelectableText : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr qsizetype kMaxShownCharacters = 10000;
    static constexpr int kMaxShownJoiners = 100;
    static constexpr int kMaxShownLines = 200;
    static constexpr qsizetype kMaxShownClusterUnits = 64;

    struct Span
    {
        int start = 0;
        int length = 0;
        TextStyle style;
    };

    explicit SelectableText(QWidget *parent = nullptr);

    // The whole text in `style`, with `spans` (in UTF-16 positions, clipped to the text) in theirs.
    void setContent(const QString &text, const TextStyle &style, const QList<Span> &spans = {});
    QString text() const { return m_text; }
    // How much of the text is laid out and shown (all of it, up to the limits above).
    qsizetype shownLength() const { return m_shownLength; }
    // The style at a position (what a span gave it, or the base style).
    TextStyle styleAt(int position) const;

    // The width of the widest line when nothing wraps.
    int naturalWidth() const;
    // The size the text takes when it may be at most maxWidth wide: as wide as its widest line once
    // wrapped at maxWidth. One layout, where naturalWidth() and heightForWidth() would take two.
    QSize sizeForMaxWidth(int maxWidth) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    QMimeData *createMimeDataFromSelection() const override;

private:
    QString m_text;
    qsizetype m_shownLength = 0;
    TextStyle m_style;
    QList<Span> m_spans;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
    mutable int m_naturalWidth = -1;
};

} // namespace velmora::design
