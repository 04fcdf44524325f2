#pragma once

// The small views the friend pages share: a section title with its count, a grey hint, the failure
// of a list with its reload, a request's status pill, an outlined text field, a letter avatar and the page
// frame.

#include "design_system/utils/icons.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace velmora::design {
class StyledLabel;
}

namespace velmora::im {

// A bold title followed on the same line by a grey subtitle cut to one line, both on one baseline.
class ImFriendSectionTitle : public QWidget
{
    Q_OBJECT
public:
    explicit ImFriendSectionTitle(const QString &title, const QString &subtitle = {}, QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);
    QString subtitle() const;
    void setSubtitle(const QString &subtitle);

private:
    design::StyledLabel *m_title;
    design::StyledLabel *m_subtitle;
};

// One grey line with room above and below.
QWidget *imFriendEmptyHint(const QString &text, const QString &objectName);

// A list that could not be loaded: the grey `text` over the button "重新加载" (object name
// `objectName` + "Reload"), which calls `onReload`.
QWidget *imFriendLoadFailure(const QString &text, const QString &objectName, std::function<void()> onReload);

// A rounded label on a light tint of the status colour.
class ImFriendRequestStatusPill : public QWidget
{
    Q_OBJECT
public:
    explicit ImFriendRequestStatusPill(const QString &status, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QColor m_color;
};

// An outlined single-line field with a leading icon; the field owns the line edit it returns.
QWidget *imFriendLineField(QLineEdit *edit, const QString &hint, std::optional<design::Icon> icon,
                           QWidget *parent = nullptr);

// A tinted circle with a letter in it: the avatar of someone without a picture.
class ImLetterAvatar : public QWidget
{
    Q_OBJECT
public:
    ImLetterAvatar(const QString &letter, int side, QWidget *parent = nullptr);

    QString letter() const { return m_letter; }
    void setLetter(const QString &letter);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_letter;
};

// Fills `page` with the page scaffold: a top bar titled `title` over a body; gives the body's column
// (no margins).
QVBoxLayout *imFriendPageColumn(QWidget *page, const QString &title);

} // namespace velmora::im
