/*
 * Builds the dashboard's sections as widget trees from the constant sample records. Factories with
 * translated captions hand them to TranslatedTexts, whose bindings set the text again when they
 * run. Tap handlers copy the push callback and the location, so they need nothing that lived only
 * during the factory call. Colours and text styles are read from the current theme while a section
 * is being built. Apart from the header, sections come back without a parent and belong to the
 * caller until a layout or parent takes them. Covers and the dot backdrop paint from cached
 * pixmaps.
 */
#include "features/workspace/home/home_sections.h"

#include "design_system/components/app_wordmark.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/painting.h"
#include "features/workspace/home/home_finance_kline_preview.h"
#include "features/workspace/home/home_sample_data.h"
#include "features/workspace/kit/proportional_box.h"
#include "features/workspace/kit/pill.h"
#include "features/workspace/kit/progress_views.h"
#include "features/workspace/kit/workspace_card.h"
#include "features/workspace/kit/workspace_list_row.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

QColor accent() { return QColor::fromRgba(design::tokens::kBrandBlue); }

// The widget has no parent yet, so whoever calls this must place it in a layout or give it a
// parent. The zero margins leave the outer spacing to the surrounding layout.
QWidget *column(int spacing)
{
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

// Valid only for widgets made by column(), since the cast is unchecked. It is needed wherever
// addLayout or an alignment is used, which the plain QLayout interface does not offer.
QVBoxLayout *columnOf(QWidget *widget) { return static_cast<QVBoxLayout *>(widget->layout()); }

// The label is set once at construction and again by the binding, which holds its own copy of the
// text pair because the parameter is a reference.
design::ThemeButton *textButton(TranslatedTexts &texts, const TextPair &label, const QString &objectName,
                                const QString &location, const HomePush &push)
{
    auto *button = new design::ThemeButton(design::ButtonVariant::text, label.text());
    button->setObjectName(objectName);
    button->setColors(Qt::transparent, accent());
    // The QPointer becomes null when the button is destroyed, so a binding that runs later skips
    // the button instead of touching freed memory.
    texts.bind([guard = QPointer<design::ThemeButton>(button), label] {
        if (guard)
            guard->setText(label.text());
    });
    // Using the button as context ends the connection with it. The callback and location are
    // captured by value because clicks arrive long after this function has returned.
    QObject::connect(button, &QAbstractButton::clicked, button, [push, location] { push(location); });
    return button;
}

// A news cover: the diagonal gradient of the card's two colours under the speckle, with the tag in a
// pill at the top-left corner.
class NoteCover : public ProportionalBox
{
public:
    // The pill is placed by hand and sits in no layout, so nothing else would resize it: the
    // binding has to call adjustSize after changing the text, or a longer translation would be cut
    // off.
    NoteCover(const HomeNewsCard &card, TranslatedTexts &texts, QWidget *parent)
        : ProportionalBox(card.coverRatio, parent)
        , m_from(card.coverFrom)
        , m_to(card.coverTo)
    {
        auto *tag = new Pill(card.tag.text(), {.text = Qt::white, .background = QColor(0, 0, 0, 0x55), .fontSize = 10}, this);
        tag->move(8, 8);
        texts.bind([tag, pair = card.tag] {
            tag->setText(pair.text());
            tag->adjustSize();
        });
    }

protected:
    // The cover is drawn once per size; a paint only copies it.
    void paintEvent(QPaintEvent *) override
    {
        const qreal ratio = devicePixelRatioF();
        // Sizes are compared in device pixels, so a resize as well as a move to a screen with
        // another scale can trigger a redraw. At ratio 1.5 a cover of 200 by 180 needs a pixmap of
        // 300 by 270.
        if (m_cache.size() != size() * ratio) {
            m_cache = QPixmap(size() * ratio);
            // Set before the painter opens, so that all drawing below can use the widget's logical
            // coordinates.
            m_cache.setDevicePixelRatio(ratio);
            // A new pixmap has undefined content; clearing it keeps the area outside the rounded
            // corners transparent, so the card shows through.
            m_cache.fill(Qt::transparent);
            QPainter cover(&m_cache);
            cover.setRenderHint(QPainter::Antialiasing);
            QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
            gradient.setColorAt(0, m_from);
            gradient.setColorAt(1, m_to);
            // The clip applies to the gradient and the dots alike. The dot at (0, 0), for example,
            // lies wholly outside the 10-pixel corner arc and disappears.
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), 10, 10);
            cover.setClipPath(clip);
            cover.fillRect(rect(), gradient);
            cover.setPen(Qt::NoPen);
            cover.setBrush(QColor(255, 255, 255, 0x22));
            for (const QPointF &dot : noteCoverSpeckle(size()))
                cover.drawEllipse(dot, 1.2, 1.2);
        }
        QPainter painter(this);
        painter.drawPixmap(0, 0, m_cache);
    }

private:
    QColor m_from;
    QColor m_to;
    QPixmap m_cache;
};

// The whole card is one tap target. `number` counts from 1 and serves only the object name, while
// the location comes from the record.
QWidget *newsCard(TranslatedTexts &texts, const HomeNewsCard &card, int number, const HomePush &push)
{
    const design::AppTheme &theme = design::currentTheme();
    const QColor grey = design::onSurfaceVariant();
    CardLook look;
    look.radius = 12;
    // There is no padding at the sides or top, so the cover reaches the card's edges; the text
    // column below brings its own side margins of 10.
    look.padding = QMargins(0, 0, 0, 10);
    auto *box = new WorkspaceCard(look, [push, location = card.location] { push(location); });
    box->setObjectName(u"homeNews:%1"_s.arg(number));
    QVBoxLayout *layout = box->contentLayout();
    layout->addWidget(new NoteCover(card, texts, box));
    auto *text = new QVBoxLayout;
    text->setContentsMargins(10, 8, 10, 0);
    text->setSpacing(4);
    auto *headline = texts.label(card.headline, theme.text.bodyMedium.withWeight(600).withColor(theme.colors.onSurface), box);
    headline->setMaxLines(2);
    text->addWidget(headline);
    auto *meta = texts.label(card.meta, theme.text.labelSmall.withColor(grey), box);
    meta->setMaxLines(1);
    text->addWidget(meta);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(4);
    footer->addWidget(new design::IconView(design::Icon::accountCircle, grey, 14, box));
    auto *source = texts.label(card.source, theme.text.labelSmall.withColor(grey), box);
    source->setMaxLines(1);
    // The source takes all spare width, which pushes the heart and the count to the right edge.
    footer->addWidget(source, 1);
    footer->addWidget(new design::IconView(design::Icon::favoriteBorder, grey, 14, box));
    auto *likes = new design::StyledLabel(card.likes, theme.text.labelSmall.withColor(grey), box);
    // Measuring once is enough here, because the count is a fixed string with no translation and
    // its width never changes.
    likes->setMinimumWidth(likes->sizeHint().width() + 1); // the hint rounds down
    footer->addWidget(likes);
    text->addLayout(footer);
    layout->addLayout(text);
    return box;
}

} // namespace

// The texts parameter is unnamed because the header has no translated caption: it shows icons and
// the wordmark only. Unlike the other factories this one takes the parent directly.
QWidget *createHomeHeader(TranslatedTexts &, const HomePush &push, QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(10);
    auto *profile = new design::IconButton(design::Icon::person, Qt::white, header);
    profile->setObjectName(u"homeProfile"_s);
    profile->setBoxSize(36);
    profile->setGlyphSize(20);
    profile->setBackground(accent());
    QObject::connect(profile, &QAbstractButton::clicked, header, [push] { push(u"/profile"_s); });
    row->addWidget(profile);
    row->addWidget(new design::AppWordmark(24, 140, header), 0, Qt::AlignVCenter);
    // The stretch takes the slack between the wordmark and the bell, keeping the bell at the right
    // edge at any width.
    row->addStretch(1);
    auto *bell = new design::IconButton(design::Icon::notificationsNone, design::currentTheme().colors.onSurface, header);
    bell->setObjectName(u"homeBell"_s);
    QObject::connect(bell, &QAbstractButton::clicked, header, [push] { push(u"/messages"_s); });
    row->addWidget(bell);
    return header;
}

// Cards fill the left column first, not row by row, so neighbours in the list stand above each
// other.
QWidget *createHomeFinanceNewsSection(TranslatedTexts &texts, const HomePush &push)
{
    QWidget *section = column(12);
    section->layout()->addWidget(new SectionTitleRow(
        texts, {u"金融资讯"_s, u"Finance briefs"_s},
        {u"双列信息流 · 演示内容，后续可接推荐与关注"_s, u"Two-column feed · demo tiles, wire to recommendations later"_s},
        textButton(texts, {u"仪表盘"_s, u"Dashboard"_s}, u"homeNewsDashboard"_s, u"/finance"_s, push), section));
    auto *columns = new QHBoxLayout;
    columns->setSpacing(10);
    const QList<HomeNewsCard> &cards = homeNewsCards();
    for (int half = 0; half < 2; ++half) {
        auto *cardsColumn = new QVBoxLayout;
        cardsColumn->setSpacing(10);
        // For half 0 this visits indexes 0 and 1, for half 1 indexes 2 and 3, giving cards 1 to 4.
        // The size check lets a shorter list leave a gap, so three cards put one on the right;
        // entries past the fourth are not shown.
        for (int i = half * 2; i < half * 2 + 2 && i < cards.size(); ++i)
            cardsColumn->addWidget(newsCard(texts, cards.at(i), i + 1, push));
        // The covers have different ratios, so the columns end at different heights. The stretch
        // absorbs the difference at the bottom instead of spreading the cards apart.
        cardsColumn->addStretch(1);
        columns->addLayout(cardsColumn, 1);
    }
    columnOf(section)->addLayout(columns);
    return section;
}

// Tiles share the width through equal stretch factors, so adding a shortcut narrows all of them;
// nothing wraps to a second row.
QWidget *createFinanceQuickStrip(TranslatedTexts &texts, const HomePush &push)
{
    const design::AppTheme &theme = design::currentTheme();
    QWidget *section = column(10);
    section->layout()->addWidget(new SectionTitleRow(texts, {u"AI 金融分析快捷入口"_s, u"AI finance shortcuts"_s}, {}, nullptr, section));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(8);
    const QList<HomeShortcut> &shortcuts = homeShortcuts();
    for (int i = 0; i < shortcuts.size(); ++i) {
        const HomeShortcut &shortcut = shortcuts.at(i);
        CardLook look;
        look.radius = 12;
        look.padding = QMargins(6, 12, 6, 10);
        auto *tile = new WorkspaceCard(look, [push, location = shortcut.location] { push(location); }, section);
        tile->setObjectName(u"homeShortcut:%1"_s.arg(i + 1));
        tile->contentLayout()->setSpacing(6);
        tile->contentLayout()->addWidget(new design::IconView(shortcut.icon, accent(), 24, tile), 0, Qt::AlignHCenter);
        auto *label = texts.label(shortcut.label, theme.text.labelMedium.withColor(theme.colors.onSurface), tile);
        label->setAlignment(Qt::AlignHCenter);
        label->setMaxLines(2);
        tile->contentLayout()->addWidget(label);
        // Keeps icon and label at the top when a neighbour's label wraps to two lines and makes
        // the row taller, so the icons stay aligned.
        tile->contentLayout()->addStretch(1);
        tiles->addWidget(tile, 1);
    }
    columnOf(section)->addLayout(tiles);
    return section;
}

// The card itself carries the tap, so the icon, titles and chevron need no handlers of their own.
QWidget *createMeetingHubBanner(TranslatedTexts &texts, const HomePush &push)
{
    const design::AppTheme &theme = design::currentTheme();
    CardLook look;
    look.radius = 14;
    // In the dark theme the fill is the accent at 18% opacity, which lets the dark surface behind
    // tint it; the light theme uses a fixed pale token.
    look.fill = theme.isDark() ? design::withAlpha(accent(), 0.18) : QColor::fromRgba(design::tokens::kPaleBlue);
    look.border = Qt::transparent;
    look.borderWidth = 0;
    auto *banner = new WorkspaceCard(look, [push] { push(u"/meeting"_s); });
    banner->setObjectName(u"homeMeetingBanner"_s);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *glyph = new design::IconView(design::Icon::videocam, Qt::white, 22, banner);
    glyph->setBackground(accent(), 40, 12);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(texts.label({u"视频会议"_s, u"Video meeting"_s},
                                  theme.text.titleSmall.withWeight(700).withColor(theme.colors.onSurface), banner));
    titles->addWidget(texts.label({u"加入会议、发起新会或查看历史"_s, u"Join, start a meeting, or view history"_s},
                                  theme.text.bodySmall.withColor(design::onSurfaceVariant()), banner));
    // Stretch 1 gives the titles the remaining width and holds the chevron at the right edge.
    row->addLayout(titles, 1);
    row->addWidget(new design::IconView(design::Icon::chevronRight, accent(), 22, banner), 0, Qt::AlignVCenter);
    banner->contentLayout()->addLayout(row);
    return banner;
}

// The card gets an empty tap handler, because each row inside navigates to a place of its own.
QWidget *createHomeOverviewListSection(TranslatedTexts &texts, const HomePush &push)
{
    QWidget *section = column(10);
    section->layout()->addWidget(new SectionTitleRow(texts, {u"工作一览"_s, u"At a glance"_s},
                                                     {u"以下为演示条目，可替换为接口聚合数据"_s,
                                                      u"Demo rows — replace with API-driven feed"_s},
                                                     nullptr, section));
    CardLook look;
    // Without padding the rows and divider lines run the full width of the card.
    look.padding = QMargins(0, 0, 0, 0);
    auto *card = new WorkspaceCard(look, {}, section);
    const QList<HomeOverviewRow> &rows = homeOverviewRows();
    const QColor divider = design::currentTheme().isDark() ? QColor::fromRgba(design::tokens::kSlate700)
                                                           : QColor::fromRgba(design::tokens::kHairline);
    for (int i = 0; i < rows.size(); ++i) {
        const HomeOverviewRow &row = rows.at(i);
        // The line goes in before its row, so the flag of row i controls the gap between rows i -
        // 1 and i.
        if (row.dividerAbove) {
            auto *line = new QWidget(card);
            line->setFixedHeight(1);
            // A plain QWidget does not paint its palette's Window colour by itself; without this
            // flag the line would be invisible. The palette is copied, changed and set back
            // because palette() returns a const reference.
            line->setAutoFillBackground(true);
            QPalette palette = line->palette();
            palette.setColor(QPalette::Window, divider);
            line->setPalette(palette);
            card->contentLayout()->addWidget(line);
        }
        auto *listRow = new WorkspaceListRow(texts,
                                             {.icon = row.icon,
                                              .title = row.title,
                                              .subtitle = row.subtitle,
                                              .onTap = [push, location = row.location] { push(location); }},
                                             card);
        listRow->setObjectName(u"homeOverview:%1"_s.arg(i + 1));
        card->contentLayout()->addWidget(listRow);
    }
    columnOf(section)->addWidget(card);
    return section;
}

// Each record becomes a bordered row of its own directly in the section, with no shared card
// around them. The rows get no tap handler.
QWidget *createRecentNegotiationsSection(TranslatedTexts &texts, const HomePush &push)
{
    const design::AppTheme &theme = design::currentTheme();
    QWidget *section = column(10);
    section->layout()->addWidget(new SectionTitleRow(
        texts, {u"最近协商"_s, u"Recent negotiations"_s}, {},
        textButton(texts, {u"查看全部"_s, u"View all"_s}, u"homeNegotiationsViewAll"_s, u"/negotiations"_s, push),
        section));
    for (const HomeNegotiation &negotiation : homeNegotiations()) {
        // Built first and without a parent, then passed to the row as its trailing part: the
        // status pill above the time of the last update, both aligned right.
        auto *trailing = column(4);
        auto *status = new Pill(negotiation.status.text(),
                                {.text = negotiation.statusText, .background = negotiation.statusBackground}, trailing);
        // The binding copies the text pair, so it does not depend on the loop's reference. Only
        // the text changes with the language; the pill's colours stay those of the record.
        texts.bind([status, pair = negotiation.status] { status->setText(pair.text()); });
        columnOf(trailing)->addWidget(status, 0, Qt::AlignRight);
        columnOf(trailing)->addWidget(
            texts.label(negotiation.updated, theme.text.labelSmall.withColor(design::onSurfaceVariant()), trailing), 0,
            Qt::AlignRight);
        columnOf(section)->addWidget(new WorkspaceListRow(texts,
                                                          {.icon = negotiation.icon,
                                                           .title = negotiation.company,
                                                           .subtitle = negotiation.subject,
                                                           .trailing = trailing,
                                                           .chevron = false,
                                                           .bordered = true},
                                                          section));
    }
    return section;
}

// One tap target covers the whole card, so the steps listed inside have no locations of their own.
QWidget *createContractProgressSection(TranslatedTexts &texts, const HomePush &push)
{
    const design::AppTheme &theme = design::currentTheme();
    QWidget *section = column(10);
    section->layout()->addWidget(new SectionTitleRow(texts, {u"合同进度"_s, u"Contract progress"_s}, {}, nullptr, section));
    auto *card = new WorkspaceCard({}, [push] { push(u"/contracts"_s); }, section);
    card->setObjectName(u"homeContractProgress"_s);
    card->contentLayout()->setSpacing(12);
    auto *strip = new QHBoxLayout;
    strip->addWidget(texts.label({u"起草与审阅阶段"_s, u"Drafting & review phase"_s},
                                 theme.text.bodyMedium.withColor(design::onSurfaceVariant()), card),
                     1);
    // The figure is fixed text and is not computed from the rows below. It matches their mean,
    // (1.0 + 0.35) / 2 = 0.675, rounded up, so changing a row's progress means editing it by hand.
    strip->addWidget(new design::StyledLabel(u"68% overall"_s, theme.text.bodyMedium.withWeight(700).withColor(theme.colors.onSurface), card));
    card->contentLayout()->addLayout(strip);
    const QColor track = theme.isDark() ? QColor::fromRgba(design::tokens::kSlate700) : QColor(0xFFEEF2F7);
    for (const HomeProgress &row : homeContractProgress()) {
        auto *line = new QHBoxLayout;
        line->addWidget(texts.label(row.label, theme.text.bodyMedium.withColor(theme.colors.onSurface), card), 1);
        line->addWidget(texts.label(row.status, theme.text.bodyMedium.withWeight(700).withColor(row.statusColor), card));
        card->contentLayout()->addLayout(line);
        card->contentLayout()->addWidget(
            new ProgressBar(row.progress, row.progress >= 1 ? QColor(0xFF16A34A) : accent(), track, 6, card));
    }
    columnOf(section)->addWidget(card);
    return section;
}

// The stretches on either side of the icon and mark keep the pair centred at any width.
QWidget *createHomeAttestationFooter(TranslatedTexts &texts)
{
    const QColor faint = design::withAlpha(design::onSurfaceVariant(), 0.6);
    auto *footer = new QWidget;
    footer->setObjectName(u"homeAttestationFooter"_s);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(6);
    row->addStretch(1);
    row->addWidget(new design::IconView(design::Icon::park, faint, 16, footer));
    auto *mark = texts.label({u"维证赋能"_s, u"VERITRACE POWERED"_s},
                             design::currentTheme().text.labelSmall.withWeight(700).withLetterSpacing(1.2).withColor(faint),
                             footer);
    mark->setMaxLines(1);
    // The two translations differ in width, so the minimum is measured inside a binding; a value
    // taken once would fit only the language shown at build time.
    texts.bind([mark] { mark->setMinimumWidth(mark->sizeHint().width() + 1); }); // the hint rounds down
    row->addWidget(mark);
    row->addStretch(1);
    return footer;
}

HomeDotBackdrop::HomeDotBackdrop(QWidget *parent)
    : QWidget(parent)
{
    // The backdrop is pure decoration: mouse events pass through to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HomeDotBackdrop::paintEvent(QPaintEvent *event)
{
    // One lattice cell with its dot, tiled: a texture fill costs a fraction of blending a
    // window-sized picture, and of drawing each dot.
    const qreal ratio = devicePixelRatioF();
    // The cell does not depend on the widget's size, so only a change of pixel ratio calls for a
    // redraw. The null check is needed as well: an empty pixmap reports a ratio of 1, which would
    // pass for a valid cache on an unscaled screen.
    if (m_cache.isNull() || !qFuzzyCompare(m_cache.devicePixelRatio(), ratio)) {
        // One cell in device pixels: 16 by 16 at ratio 1, 24 by 24 at 1.5 and 32 by 32 at 2.
        m_cache = QPixmap(QSize(kSpacing, kSpacing) * ratio);
        m_cache.setDevicePixelRatio(ratio);
        m_cache.fill(Qt::transparent);
        QPainter cell(&m_cache);
        cell.setRenderHint(QPainter::Antialiasing);
        cell.setPen(Qt::NoPen);
        cell.setBrush(design::withAlpha(accent(), 0.10));
        // The dot covers 7 to 9 in both directions, well inside the cell, so no tile edge cuts
        // through it.
        cell.drawEllipse(QPointF(kSpacing / 2.0, kSpacing / 2.0), 1.0, 1.0);
    }
    QPainter painter(this);
    // Only the exposed area is filled. The texture is anchored at the widget's origin, not at the
    // exposed rectangle, so partial repaints line up with the dots already on screen.
    painter.fillRect(event->rect(), QBrush(m_cache));
}

// The rule shifts the dots one column left per row: row 0 has columns 0, 3, 6, row 1 has 2, 5 and
// row 2 has 1, 4, which gives slanting lines. Both bounds are inclusive, so a size of 28 by 14
// yields (0, 0) and (28, 14), and an empty size of 0 by 0 still yields one dot. The result depends
// on the size alone, so redrawing a cover repeats the same pattern.
QList<QPointF> noteCoverSpeckle(const QSizeF &size)
{
    constexpr qreal kStep = 14;
    QList<QPointF> dots;
    for (int row = 0; row * kStep <= size.height(); ++row)
        for (int col = 0; col * kStep <= size.width(); ++col)
            if ((col + row) % 3 == 0)
                dots.append(QPointF(col * kStep, row * kStep));
    return dots;
}

} // namespace velmora::workspace
