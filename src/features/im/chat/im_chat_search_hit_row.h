#pragma once

// One hit of the history search: its text (type label and preview) with every occurrence of the
// keyword in bold on pale yellow, at most three lines with an ellipsis, and its time under it.

#include "features/im/content/text_range.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace velmora::im {

class ImChatSearchHitRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxLines = 3;
    static const QColor kHighlight;

    explicit ImChatSearchHitRow(QWidget *parent = nullptr);

    void bind(const QString &text, const QList<ImTextRange> &highlights, const QString &time, std::function<void()> onTap);

    const QString &text() const { return m_text; }
    const QList<ImTextRange> &highlights() const { return m_highlights; }
    const QString &time() const { return m_time; }
    // The lines as painted at the current width (the last one ends in "…" when the text was cut).
    QStringList paintedLines() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Layout;
    Layout layoutFor(int width) const;

    QString m_text;
    QList<ImTextRange> m_highlights;
    QString m_time;
    std::function<void()> m_onTap;
};

} // namespace velmora::im
