#pragma once

// What the in-meeting sheets share: the dark in-window sheet they open in and their text styles (the
// text of a failure is the screen kit's shownFailureText).

#include <QCoro/QCoroTask>
#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <any>
#include <optional>

namespace velmora::design {
class StyledLabel;
class ThemeButton;
}

namespace velmora::meeting {

// The sheets' fill.
inline constexpr QRgb kMeetingSheetBackground = 0xFF1E1E20;

// A sheet body that asks for `heightFraction` of its window's height whatever its width (none: its
// content's own height).
class MeetingLiveSheetBox : public QWidget
{
    Q_OBJECT
public:
    explicit MeetingLiveSheetBox(std::optional<qreal> heightFraction = std::nullopt, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    std::optional<qreal> m_heightFraction;
};

// Opens `content` as an in-window sheet over `context`'s window: the dark fill, top corners of 16, at
// most `maxHeightFraction` of the window. Completes with the result it was closed with (empty when it
// was dismissed, or at once when there is no modal layer).
QCoro::Task<std::any> showMeetingLiveSheet(QWidget *context, QWidget *content, qreal maxHeightFraction = 0.9);

// Lays `content` out as a titled sheet: `title` bold and white, a gap, then `children` in order, all
// inside `padding`.
void setMeetingLiveShell(QWidget *content, const QString &title, const QList<QWidget *> &children,
                         const QMargins &padding);
// The "关闭" / "Close" text button named `name`, which closes the sheet of `content` with no result.
design::ThemeButton *meetingLiveCloseButton(QWidget *content, const QString &name);

// Texts on the sheets' dark fill.
design::StyledLabel *meetingLiveTitle(const QString &text);
design::StyledLabel *meetingLiveText(const QString &text);
design::StyledLabel *meetingLiveMuted(const QString &text);
design::StyledLabel *meetingLiveError(const QString &text);  // red
design::StyledLabel *meetingLiveWarning(const QString &text); // amber
// A button on the dark fill.
design::ThemeButton *meetingLiveButton(const QString &name, const QString &label, bool filled = false);

} // namespace velmora::meeting
