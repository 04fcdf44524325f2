#pragma once

#include <QWidget>

class QBoxLayout;

namespace velmora::workspace {

// Cards that stand side by side with equal widths when the row is at least kSideBySideWidth wide, and
// one under another when it is narrower; 12 apart either way.
class ArchiveStatRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSideBySideWidth = 560;

    explicit ArchiveStatRow(const QList<QWidget *> &cards, QWidget *parent = nullptr);

    bool isSideBySide() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrangeFor(int width);

    QBoxLayout *m_layout;
};

} // namespace velmora::workspace
