/*
 * Lets the user pick one screen or window in a modal dialog and hands the choice back through a
 * coroutine. The dialog opens on a spinner while a detached coroutine asks the plug-in for the
 * sources; the answer then swaps in a list, an empty notice or an error text. Clicking a row
 * stores a copy of its source and enables the start action, and that action, by click or by Enter,
 * finishes the dialog with the stored source. The entry function unwraps the result and turns an
 * ending without a source into none.
 */
#include "features/meeting/in_call/share/meeting_screen_share_picker.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/webrtc/webrtc_plugin.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/keyboard.h"
#include "l10n/active_localization.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/scroll_body.h"
#include "screen_kit/sheet_column.h"

#include <QAbstractButton>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextLayout>
#include <QVBoxLayout>

#include <exception>

namespace velmora::meeting {
namespace {

using webrtc::DesktopCaptureSource;

// The size asked of the plug-in. The pictures are scaled down to kThumbnailSlot when a row is
// painted, so changing this does not move the layout.
constexpr QSize kThumbnailRequest(320, 180);
// The area's size where the window leaves room for it; a narrower dialog narrows it.
constexpr QSize kContentArea(420, 360);
// The row's height and the left edge of its text are both derived from this slot, so a change here
// moves them along.
constexpr QSize kThumbnailSlot(88, 50);

// One source: its thumbnail (or an empty slot), its name on up to two lines, its kind, a radio mark.
class SourceRow : public QAbstractButton
{
public:
    // The thumbnail's bytes are decoded once here rather than at each paint. Bytes that are empty
    // or cannot be decoded give a null image, which hasThumbnail() reports as no thumbnail.
    SourceRow(const DesktopCaptureSource &source, QWidget *parent)
        : QAbstractButton(parent)
        , m_name(source.name)
        , m_kind(source.type == webrtc::DesktopSourceType::window ? QStringLiteral("窗口") : QStringLiteral("屏幕"))
        , m_thumbnail(QImage::fromData(source.thumbnail))
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // The slot's 50 pixels plus 10 above and 10 below give a row of 70.
        setFixedHeight(kThumbnailSlot.height() + 20);
    }

    bool hasThumbnail() const { return !m_thumbnail.isNull(); }
    QString name() const { return m_name; }

protected:
    // Places everything from the two edges inwards: the slot from the left, the radio mark from
    // the right, the text in what is left. In a row 420 wide the slot covers x 12 to 99, the text
    // starts at 111, the radio at 388, and the text gets 388 - 12 - 111 = 265 pixels.
    void paintEvent(QPaintEvent *) override
    {
        const design::AppTheme &theme = design::currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked())
            painter.fillRect(rect(), theme.colors.primary.lighter(190));
        const QRect slot(QPoint(12, (height() - kThumbnailSlot.height()) / 2), kThumbnailSlot);
        if (hasThumbnail()) {
            QPainterPath rounded;
            rounded.addRoundedRect(slot, 4, 4);
            painter.save();
            painter.setClipPath(rounded);
            // The image is stretched to the slot without keeping its ratio. The requested 320:180
            // and the slot's 88:50 are nearly the same shape, so a picture of the requested size
            // is hardly distorted.
            painter.drawImage(slot, m_thumbnail);
            painter.restore();
        }
        const int radioSize = 20;
        const QRect radio(width() - 12 - radioSize, (height() - radioSize) / 2, radioSize, radioSize);
        // QRect::right() is the last pixel inside the rectangle (left + width - 1), so the gap to
        // the text is 11 free pixels.
        const int textLeft = slot.right() + 12;
        const QRect textArea(textLeft, 6, radio.left() - 12 - textLeft, height() - 12);
        QFont titleFont = theme.text.bodyLarge.font();
        painter.setFont(titleFont);
        painter.setPen(theme.colors.onSurface);
        const QFontMetrics metrics(titleFont);
        // Two lines are reserved even for a name that needs one, so the kind below stands at the
        // same height in each row.
        const QRect titleArea(textArea.left(), textArea.top(), textArea.width(), metrics.lineSpacing() * 2);
        painter.drawText(titleArea, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                         elidedToTwoLines(titleFont, titleArea.width()));
        painter.setFont(theme.text.bodySmall.font());
        painter.setPen(theme.colors.onSurfaceVariant);
        painter.drawText(QRect(textArea.left(), titleArea.bottom(), textArea.width(), textArea.bottom() - titleArea.bottom()),
                         Qt::AlignLeft | Qt::AlignTop, m_kind);
        const QColor mark = isChecked() ? theme.colors.primary : theme.colors.outline;
        painter.setPen(QPen(mark, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(radio.adjusted(1, 1, -1, -1));
        // The ring is always drawn and the dot only when checked: the 20-pixel radio shrinks by 5
        // on each side to a dot of 10.
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(mark);
            painter.drawEllipse(radio.adjusted(5, 5, -5, -5));
        }
    }

private:
    // Lays out only the first line to learn where the wrap falls, keeps that part whole and elides
    // the rest to one more line's width. If 18 of 30 characters fit on the first line, the result
    // is those 18 followed by the other 12, cut with an ellipsis if they are too wide. The font
    // and width must be the ones paintEvent draws with, or its own wrapping would break elsewhere.
    QString elidedToTwoLines(const QFont &font, int width) const
    {
        const QFontMetrics metrics(font);
        QTextLayout layout(m_name, font);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        if (!first.isValid()) {
            layout.endLayout();
            return m_name;
        }
        // The line has no length until it has a width, so this must come before textLength() is
        // read.
        first.setLineWidth(width);
        const int secondStart = first.textStart() + first.textLength();
        layout.endLayout();
        if (secondStart >= m_name.size())
            return m_name;
        return m_name.left(secondStart) + metrics.elidedText(m_name.mid(secondStart), Qt::ElideRight, width);
    }

    QString m_name;
    QString m_kind;
    QImage m_thumbnail;
};

// The area of the dialog's content: 420 by 360 where the window has room, as wide as the dialog where it
// has not (a 414-pixel window), so that the actions under it stay inside the window.
class ContentArea : public QWidget
{
public:
    ContentArea()
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMaximumWidth(kContentArea.width());
        setFixedHeight(kContentArea.height());
    }
    QSize sizeHint() const override { return kContentArea; }
    // The zero minimum width lets a narrow dialog squeeze the area; with 420 here the dialog could
    // not become narrower than its content.
    QSize minimumSizeHint() const override { return {0, kContentArea.height()}; }
};

// The dialog's content: the title, the area (loading, error, empty or the list) and the two actions. Enter
// starts sharing the selected source, as the filled action does.
class PickerDialog : public kit::SheetColumn
{
public:
    // Builds the spinner page and both buttons before the listing starts, because the listing's
    // end touches m_stack and may come before this constructor returns if the plug-in answers at
    // once. The first widget added to a QStackedLayout becomes the current one, so the spinner
    // shows without being selected.
    PickerDialog(platform::WebRtcPlugin *plugin, const QString &title)
        : kit::SheetColumn(QStringLiteral("screenSharePicker"), title, dialogLook())
    {
        m_area = new ContentArea;
        m_area->setObjectName(QStringLiteral("screenSharePickerArea"));
        m_stack = new QStackedLayout(m_area);
        auto *spinnerBox = new QWidget;
        auto *spinnerLayout = new QVBoxLayout(spinnerBox);
        auto *spinner = new design::Spinner;
        spinner->setObjectName(QStringLiteral("screenSharePickerLoading"));
        spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
        m_stack->addWidget(spinnerBox);
        column()->addWidget(m_area);

        addClosingButton(QStringLiteral("screenSharePickerCancel"), design::ButtonVariant::text, QStringLiteral("取消"), {});
        m_start = addButton(QStringLiteral("screenSharePickerStart"), design::ButtonVariant::filled, QStringLiteral("开始共享"));
        // Stays disabled until select() has stored a source, which also keeps Enter from finishing
        // the dialog with nothing.
        m_start->setEnabled(false);
        connect(m_start, &QAbstractButton::clicked, this, [this] {
            if (m_selected)
                design::ModalHost::finish(this, *m_selected);
        });
        async::fireAndForget(loadSources(plugin), "screenSharePicker");
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // A row (or anything else in the dialog) that has the focus passes Enter up to here.
        if (design::isEnterKey(event) && m_start->isEnabled()) {
            event->accept();
            // A held key is swallowed but does not click again, so one press starts sharing at
            // most once.
            if (!event->isAutoRepeat())
                m_start->click();
            return;
        }
        kit::SheetColumn::keyPressEvent(event);
    }

private:
    // Runs detached from the dialog, which can be closed and deleted while the plug-in is still
    // listing. A failure is kept as text, and the dialog is touched only after the check that it
    // still exists.
    QCoro::Task<void> loadSources(platform::WebRtcPlugin *plugin)
    {
        QPointer<PickerDialog> self(this);
        QList<DesktopCaptureSource> sources;
        QString error;
        try {
            sources = co_await plugin->desktopCaptureSources(true, true, kThumbnailRequest);
        } catch (...) {
            error
                = kit::shownFailureText(std::current_exception(),
                                        l10n::pick(QStringLiteral("无法列出可共享的屏幕和窗口"),
                                                   QStringLiteral("Could not list the screens and windows to share")));
        }
        // From here on members are used through `this`, so nothing that touches the dialog may
        // move above this check.
        if (!self)
            co_return;
        if (!error.isEmpty())
            showError(error);
        else if (sources.isEmpty())
            showEmpty();
        else
            showSources(sources);
    }

    void showError(const QString &error)
    {
        const design::AppTheme &theme = design::currentTheme();
        auto *text = new design::SelectableText;
        text->setObjectName(QStringLiteral("screenSharePickerError"));
        text->setContent(error, theme.text.bodyMedium.withColor(theme.colors.error));
        m_stack->addWidget(text);
        m_stack->setCurrentWidget(text);
    }

    void showEmpty()
    {
        const design::AppTheme &theme = design::currentTheme();
        auto *text = new design::StyledLabel(QStringLiteral("未找到可共享的屏幕或窗口"),
                                             theme.text.bodyMedium.withColor(theme.colors.onSurfaceVariant));
        text->setObjectName(QStringLiteral("screenSharePickerEmpty"));
        text->setAlignment(Qt::AlignCenter);
        m_stack->addWidget(text);
        m_stack->setCurrentWidget(text);
    }

    // The rows belong to the list widget; m_rows only points at them so that select() can update
    // their marks.
    void showSources(const QList<DesktopCaptureSource> &sources)
    {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(4);
        for (const DesktopCaptureSource &source : sources) {
            auto *row = new SourceRow(source, list);
            row->setObjectName(QStringLiteral("screenSharePickerRow"));
            row->setProperty("sourceId", source.id);
            rows->addWidget(row);
            m_rows.append(row);
            // The source is captured by copy because the list it comes from ends with
            // loadSources(), long before a click.
            connect(row, &QAbstractButton::clicked, this, [this, row, source] { select(row, source); });
        }
        // Takes up the spare height, so a few rows stay together at the top.
        rows->addStretch(1);
        QScrollArea *scroll = kit::scrollBody(list);
        scroll->setObjectName(QStringLiteral("screenSharePickerList"));
        m_stack->addWidget(scroll);
        m_stack->setCurrentWidget(scroll);
    }

    // Sets each row's mark explicitly instead of relying on the button's own toggle. A click on
    // the row already picked has just unchecked it, and this checks it again, so a selection can
    // move but not be cleared.
    void select(SourceRow *picked, const DesktopCaptureSource &source)
    {
        m_selected = source;
        for (SourceRow *row : std::as_const(m_rows))
            row->setChecked(row == picked);
        m_start->setEnabled(true);
    }

    QWidget *m_area = nullptr;
    QStackedLayout *m_stack = nullptr;
    design::ThemeButton *m_start = nullptr;
    QList<SourceRow *> m_rows;
    std::optional<DesktopCaptureSource> m_selected;
};

} // namespace

// A missing modal layer or plug-in is logged and answered with none before a dialog is created.
// The title is taken by value, so the coroutine holds its own copy.
QCoro::Task<std::optional<webrtc::DesktopCaptureSource>>
showMeetingDesktopScreenSharePicker(QWidget *context, platform::WebRtcPlugin *plugin, QString title)
{
    design::ModalHost *host = design::ModalHost::of(context);
    if (!host || !plugin) {
        log::write(u"meeting", u"screenSharePickerUnavailable");
        co_return std::nullopt;
    }
    const std::any result = co_await host->showDialog(new PickerDialog(plugin, title));
    // The pointer form of any_cast gives null for an empty or differently typed result instead of
    // throwing. The type must match what the start button passes to finish(), or a real pick would
    // read as a cancel.
    if (const auto *source = std::any_cast<DesktopCaptureSource>(&result))
        co_return *source;
    co_return std::nullopt;
}

} // namespace velmora::meeting
