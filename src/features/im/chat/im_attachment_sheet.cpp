/*
 * Shows a modal sheet of attachment kinds and completes with the one tapped. A table drives it:
 * the sheet body builds one self-painted button per entry, and a click finishes the modal with
 * that entry's choice. The choice travels through the modal host as a std::any and is unpacked by
 * the awaiting function, so both ends must use the same enum type.
 */
#include "features/im/chat/im_attachment_sheet.h"

#include "design_system/components/modal_host.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/icons.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QPainter>

#include <any>

namespace velmora::im {

namespace {

constexpr int kDisc = 34;
constexpr int kGlyph = 18;
constexpr qreal kCellAspect = 1.18; // width to height

struct AttachCellEntry
{
    ImAttachmentChoice choice;
    QColor colour;
    design::Icon icon;
    const char16_t *label;
};

// The order here is the order on screen, filled row by row, four to a row.
const AttachCellEntry kCells[] = {
    {ImAttachmentChoice::gallery, QColor(0xFF22C55E), design::Icon::photoLibrary, u"相册"},
    {ImAttachmentChoice::camera, QColor(0xFF3B82F6), design::Icon::photoCamera, u"拍摄"},
    {ImAttachmentChoice::videoCall, QColor(0xFF8B5CF6), design::Icon::videoCall, u"视频通话"},
    {ImAttachmentChoice::voiceCall, QColor(0xFF14B8A6), design::Icon::phone, u"语音通话"},
    {ImAttachmentChoice::video, QColor(0xFFF97316), design::Icon::videoLibrary, u"视频"},
    {ImAttachmentChoice::document, QColor(0xFF0EA5E9), design::Icon::description, u"文档"},
    {ImAttachmentChoice::location, QColor(0xFFEF4444), design::Icon::locationOn, u"位置"},
    {ImAttachmentChoice::contactCard, QColor(0xFF6366F1), design::Icon::person, u"联系人"},
};

// One cell: a disc in the cell's colour with a white icon, the label under it on one line.
class AttachCell : public QAbstractButton
{
public:
    // The label serves as button text, accessible name and object name at once, so changing a
    // label in the table also changes the name the cell is found by.
    AttachCell(const AttachCellEntry &entry, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_entry(entry)
    {
        const QString label = QString::fromUtf16(entry.label);
        setText(label);
        setAccessibleName(label);
        setObjectName(QStringLiteral("imAttachCell:") + label);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {80, int(80 / kCellAspect)}; }
    bool hasHeightForWidth() const override { return true; }
    // Keeps the cell's shape as the grid widens it: 80 wide gives 67 high, 118 wide gives 100.
    int heightForWidth(int width) const override { return int(width / kCellAspect); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const design::AppTheme &theme = design::currentTheme();
        // Centres the disc together with 22 pixels kept for the gap and label, but at least 4 from
        // the top. In a cell 67 high this is (67 - 34 - 22) / 2 = 5.
        const int top = std::max(4, (height() - kDisc - 22) / 2);
        const QRectF disc((width() - kDisc) / 2.0, top, kDisc, kDisc);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? m_entry.colour.darker(115) : m_entry.colour);
        painter.drawEllipse(disc);
        design::paintIcon(painter, disc, m_entry.icon, Qt::white, kGlyph);
        if (hasFocus()) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(theme.colors.primary, 2));
            // The focus ring lies 3 pixels outside the disc, so it surrounds the colour instead of
            // covering it.
            painter.drawEllipse(disc.adjusted(-3, -3, 3, 3));
        }
        const design::TextStyle style = theme.text.bodySmall;
        painter.setFont(style.font());
        painter.setPen(style.color);
        // Starts 6 pixels below the disc and takes the rest of the height: in a cell 67 high the
        // disc ends at 39, leaving a box of 22 from 45 down.
        const QRect labelBox(2, int(disc.bottom()) + 6, width() - 4, height() - int(disc.bottom()) - 6);
        const QString label = painter.fontMetrics().elidedText(text(), Qt::ElideRight, labelBox.width());
        painter.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, label);
    }

private:
    AttachCellEntry m_entry;
};

class AttachmentSheetBody : public QWidget
{
public:
    AttachmentSheetBody()
    {
        setObjectName(QStringLiteral("imAttachmentSheet"));
        auto *grid = new QGridLayout(this);
        grid->setContentsMargins(16, 4, 16, 20);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(12);
        int index = 0;
        for (const AttachCellEntry &entry : kCells) {
            auto *cell = new AttachCell(entry);
            const ImAttachmentChoice choice = entry.choice;
            // The choice is captured by value because the click comes long after the loop has
            // ended.
            connect(cell, &QAbstractButton::clicked, this, [this, choice] { design::ModalHost::finish(this, choice); });
            // Index 5, for example, lands in row 1, column 1.
            grid->addWidget(cell, index / 4, index % 4);
            ++index;
        }
    }
};

} // namespace

QCoro::Task<std::optional<ImAttachmentChoice>> showImAttachmentSheet(QWidget *context)
{
    design::ModalHost *host = design::ModalHost::of(context);
    if (!host)
        co_return std::nullopt;
    std::any result = co_await host->showSheet(new AttachmentSheetBody);
    // The pointer form of any_cast gives null for an empty or different value instead of throwing,
    // so a sheet closed without a choice falls through to none.
    if (const auto *choice = std::any_cast<ImAttachmentChoice>(&result))
        co_return *choice;
    co_return std::nullopt;
}

} // namespace velmora::im
