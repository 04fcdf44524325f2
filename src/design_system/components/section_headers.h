#pragma once

#include <QWidget>

namespace velmora::design {

class StyledLabel;

// A page section's title: the headline-medium role across the full width with 12 of space below.
class SectionHeader : public QWidget
{
    Q_OBJECT
public:
    explicit SectionHeader(const QString &title, QWidget *parent = nullptr);
    StyledLabel *label() const { return m_label; }

private:
    StyledLabel *m_label;
};

// A settings list's group title: the label-medium role at weight 700, padded 16 on the left, top and
// right and 6 below.
class ListSectionHeader : public QWidget
{
    Q_OBJECT
public:
    explicit ListSectionHeader(const QString &title, QWidget *parent = nullptr);
    StyledLabel *label() const { return m_label; }

private:
    StyledLabel *m_label;
};

} // namespace velmora::design
