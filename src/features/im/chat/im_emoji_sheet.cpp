/*
 * Lets the user pick one emoji from a fixed table shown as a scrolling grid. imEmojiSet turns the
 * UTF-16 table into strings once, and showImEmojiPickerSheet builds a cell for each string and
 * then waits on the modal host. A left click released in a cell passes its string to
 * ModalHost::finish, and it comes back to the waiting coroutine inside a std::any. Both ends must
 * therefore agree on the type QString.
 */
#include "features/im/chat/im_emoji_sheet.h"

#include "design_system/components/modal_host.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "screen_kit/scroll_body.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <any>

namespace velmora::im {

namespace {

constexpr int kColumns = 8;
constexpr int kGap = 2;
constexpr int kEmojiPixels = 26;
constexpr int kSheetHeight = 360;

const char16_t *const kEmoji[] = {
    u"\U0001F600", u"\U0001F603", u"\U0001F604", u"\U0001F601", u"\U0001F606", u"\U0001F605", u"\U0001F923",
    u"\U0001F602", u"\U0001F642", u"\U0001F643", u"\U0001F609", u"\U0001F60A", u"\U0001F607", u"\U0001F970",
    u"\U0001F60D", u"\U0001F929", u"\U0001F618", u"\U0001F617", u"\U0001F61A", u"\U0001F619", u"\U0001F60B",
    u"\U0001F61B", u"\U0001F61C", u"\U0001F92A", u"\U0001F61D", u"\U0001F911", u"\U0001F917", u"\U0001F92D",
    u"\U0001F92B", u"\U0001F914", u"\U0001F910", u"\U0001F928", u"\U0001F610", u"\U0001F611", u"\U0001F636",
    u"\U0001F60F", u"\U0001F612", u"\U0001F644", u"\U0001F62C", u"\U0001F925", u"\U0001F60C", u"\U0001F614",
    u"\U0001F62A", u"\U0001F924", u"\U0001F634", u"\U0001F637", u"\U0001F912", u"\U0001F915", u"\U0001F922",
    u"\U0001F92E", u"\U0001F927", u"\U0001F975", u"\U0001F976", u"\U0001F636\u200D\U0001F32B\uFE0F", u"\U0001F974",
    u"\U0001F635", u"\U0001F92F", u"\U0001F920", u"\U0001F973", u"\U0001F60E", u"\U0001F913", u"\U0001F9D0",
    u"\U0001F615", u"\U0001F61F", u"\U0001F641", u"\u2639\uFE0F", u"\U0001F62E", u"\U0001F62F", u"\U0001F632",
    u"\U0001F633", u"\U0001F97A", u"\U0001F626", u"\U0001F627", u"\U0001F628", u"\U0001F630", u"\U0001F625",
    u"\U0001F622", u"\U0001F62D", u"\U0001F631", u"\U0001F616", u"\U0001F623", u"\U0001F61E", u"\U0001F613",
    u"\U0001F629", u"\U0001F62B", u"\U0001F971", u"\U0001F624", u"\U0001F621", u"\U0001F620", u"\U0001F92C",
    u"\U0001F608", u"\U0001F47F", u"\U0001F480", u"\u2620\uFE0F", u"\U0001F4A9", u"\U0001F921", u"\U0001F479",
    u"\U0001F47A", u"\U0001F47B", u"\U0001F47D", u"\U0001F47E", u"\U0001F916", u"\U0001F63A", u"\U0001F638",
    u"\U0001F639", u"\U0001F63B", u"\U0001F63C", u"\U0001F63D", u"\U0001F640", u"\U0001F63F", u"\U0001F63E",
    u"\u2764\uFE0F", u"\U0001F9E1", u"\U0001F49B", u"\U0001F49A", u"\U0001F499", u"\U0001F49C", u"\U0001F5A4",
    u"\U0001F90D", u"\U0001F90E", u"\U0001F494", u"\u2763\uFE0F", u"\U0001F495", u"\U0001F49E", u"\U0001F493",
    u"\U0001F497", u"\U0001F496", u"\U0001F498", u"\U0001F49D", u"\U0001F44D", u"\U0001F44E", u"\U0001F44C",
    u"\u270C\uFE0F", u"\U0001F91E", u"\U0001F91F", u"\U0001F918", u"\U0001F919", u"\U0001F448", u"\U0001F449",
    u"\U0001F446", u"\U0001F447", u"\u261D\uFE0F", u"\u270B", u"\U0001F91A", u"\U0001F590", u"\U0001F596",
    u"\U0001F44B", u"\U0001F91D", u"\U0001F4AA", u"\U0001F64F", u"\u270D\uFE0F", u"\U0001F485", u"\U0001F440",
    u"\U0001F442", u"\U0001F443", u"\U0001F9E0", u"\U0001F9B7", u"\U0001F9B4", u"\U0001F444", u"\U0001F48B",
    u"\U0001F525", u"\u2728", u"\U0001F4AB", u"\u2B50", u"\U0001F31F", u"\U0001F4A5", u"\U0001F4A2", u"\U0001F4AF",
    u"\u2705", u"\u274C", u"\u2753", u"\u2757", u"\U0001F4A4", u"\U0001F4A8", u"\U0001F389", u"\U0001F381",
    u"\U0001F3E0", u"\U0001F697", u"\u2708\uFE0F", u"\u26F5", u"\U0001F680", u"\u23F0", u"\U0001F4F1", u"\U0001F4BB",
};

// The colour emoji family when the system has one; Qt falls back per character otherwise.
QFont emojiFont()
{
    QFont font;
    // Asked once and kept for later openings, so a font installed while the program runs is not
    // noticed.
    static const QStringList families = QFontDatabase::families();
    // The first installed name wins; with none of the three, the default family stays and only the
    // size is changed.
    for (const char *family : {"Noto Color Emoji", "Apple Color Emoji", "Segoe UI Emoji"}) {
        if (families.contains(QLatin1StringView(family))) {
            font.setFamilies({QString::fromLatin1(family)});
            break;
        }
    }
    font.setPixelSize(kEmojiPixels);
    return font;
}

// One square cell: the emoji centred, a rounded highlight under the pointer; a click closes the sheet.
class EmojiCell : public QWidget
{
public:
    EmojiCell(QString emoji, const QFont &font, QWidget *parent)
        : QWidget(parent)
        , m_emoji(std::move(emoji))
        , m_font(font)
    {
        setObjectName(QStringLiteral("imEmoji:") + m_emoji);
        setAccessibleName(m_emoji);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // The width stretches with the grid column, while the height is left to resizeEvent.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QString emoji() const { return m_emoji; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return QSize(44, 44); }

protected:
    // Keeps the cell square: the grid settles the width, and a cell 41 wide is pinned to 41 high.
    // Pinning the height can send another resize event, but the width is then the same, so the
    // second call changes nothing and it ends there.
    void resizeEvent(QResizeEvent *) override { setFixedHeight(width()); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(path, design::currentTheme().colors.surfaceContainerHighest);
        }
        painter.setFont(m_font);
        painter.setPen(design::currentTheme().colors.onSurface);
        painter.drawText(rect(), Qt::AlignCenter, m_emoji);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release goes to the cell that was pressed, with a position relative to it. Dragging
        // off the cell before letting go therefore falls outside rect() and chooses nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            design::ModalHost::finish(this, m_emoji);
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QString m_emoji;
    QFont m_font;
};

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. fromUtf16 gets no length and reads each entry up to its terminating null.
const QList<QString> &imEmojiSet()
{
    static const QList<QString> set = [] {
        QList<QString> made;
        for (const char16_t *emoji : kEmoji)
            made.append(QString::fromUtf16(emoji));
        return made;
    }();
    return set;
}

// `context` is used only to find the host, before the coroutine suspends. After the wait only the
// local result is read, so it does not matter that the sheet's widgets may be gone by then.
QCoro::Task<std::optional<QString>> showImEmojiPickerSheet(QWidget *context)
{
    // Looked up before the content is made: the content has no parent, so leaving later without a
    // host would leak it.
    design::ModalHost *host = design::ModalHost::of(context);
    if (!host)
        co_return std::nullopt;
    const design::AppTheme &theme = design::currentTheme();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("imEmojiSheet"));
    // The 184 emoji fill 184 / 8 = 23 rows, so the sheet has a fixed height and the grid scrolls
    // inside it.
    content->setFixedHeight(kSheetHeight);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 0, 12, 8);
    column->setSpacing(8);
    auto *title = new design::StyledLabel(QStringLiteral("表情"), theme.text.titleMedium.withWeight(700), content);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);

    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("imEmojiGrid"));
    auto *cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(kGap);
    const QFont font = emojiFont();
    const QList<QString> &set = imEmojiSet();
    // Filled row by row: entry 19 lands in row 19 / 8 = 2, column 19 % 8 = 3.
    for (qsizetype i = 0; i < set.size(); ++i)
        cells->addWidget(new EmojiCell(set.at(i), font, grid), int(i / kColumns), int(i % kColumns));
    // Equal stretch gives the columns equal widths, and with them cells of equal size.
    for (int c = 0; c < kColumns; ++c)
        cells->setColumnStretch(c, 1);
    // Stretch 1 gives the scroll area the height that the title leaves.
    column->addWidget(kit::scrollBody(grid), 1);

    design::ModalOptions options;
    options.maxHeightFraction = 1.0;
    std::any result = co_await host->showSheet(content, options);
    // The pointer form of any_cast gives null instead of throwing when the result is empty or of
    // another type. That, like an empty string, counts as no choice.
    if (const QString *emoji = std::any_cast<QString>(&result); emoji && !emoji->isEmpty())
        co_return *emoji;
    co_return std::nullopt;
}

} // namespace velmora::im
