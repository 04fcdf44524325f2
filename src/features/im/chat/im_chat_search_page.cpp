/*
 * Builds the search screen once and redraws it whenever the session reports a change. Typing,
 * submitting and chip clicks go to the session; paint then reads the session's state, turns the
 * messages into hits, hands them to the list through Rows and picks the one pane of the body to
 * show. Scrolling, and each paint that shows the list, lead to loadMoreNearEnd, which asks the
 * session for the next page. A tap travels from the hit row through Rows to openHit and on to the
 * router.
 */
#include "features/im/chat/im_chat_search_page.h"

#include "features/im/chat/chat_search_rules.h"
#include "features/im/chat/im_chat_search_hit_row.h"
#include "features/im/chat/im_chat_search_session.h"

#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/virtual_list_view.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "screen_kit/deferral.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimeZone>
#include <QVBoxLayout>

namespace velmora::im {

namespace {

enum RowKind { hitKind = 0, moreKind = 1 };

} // namespace

// The list's rows: the hits, then a small spinner while more pages are to come.
class ImChatSearchPage::Rows : public design::VirtualListRowFactory
{
public:
    // What one hit row shows.
    struct Hit
    {
        qint64 messageId = 0;
        QString text;
        QList<ImTextRange> highlights;
        QString time;
    };

    explicit Rows(std::function<void(qint64)> onTap)
        : m_onTap(std::move(onTap))
    {
    }

    // Replaces the hits and describes them in the same order, with the spinner row after the last
    // one. Its index is therefore m_hits.size(): with 20 hits and more to come, hits are 0 to 19
    // and the spinner is 20.
    QList<design::VirtualListRow> set(QList<Hit> hits, bool more, const QString &keyword)
    {
        m_hits = std::move(hits);
        QList<design::VirtualListRow> rows;
        for (const Hit &hit : m_hits) {
            // The key follows the message id, so a hit keeps its identity when further pages are
            // appended. The hash includes the keyword because a new keyword can move the
            // highlights while text and time stay the same.
            rows.append({QStringLiteral("hit_%1").arg(hit.messageId), hitKind,
                         quint64(qHash(hit.text) ^ (qHash(keyword) << 1) ^ qHash(hit.time)), 72});
        }
        if (more)
            rows.append({QStringLiteral("more"), moreKind, 0, 40});
        return rows;
    }

    QWidget *createRow(int kind) override
    {
        if (kind == moreKind) {
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 8, 0, 8);
            auto *spinner = new design::Spinner;
            spinner->setFixedSize(20, 20);
            layout->addWidget(spinner, 0, Qt::AlignCenter);
            return row;
        }
        return new ImChatSearchHitRow;
    }

    void bindRow(QWidget *row, int index) override
    {
        auto *hitRow = qobject_cast<ImChatSearchHitRow *>(row);
        // The spinner row fails the cast and needs no content. The index check covers an index
        // beyond the current hits.
        if (!hitRow || index >= m_hits.size())
            return;
        const Hit &hit = m_hits.at(index);
        // The id and the callback are copied into the closure, so a tap does not depend on m_hits,
        // which the next set replaces.
        hitRow->bind(hit.text, hit.highlights, hit.time, [onTap = m_onTap, id = hit.messageId] { onTap(id); });
    }

private:
    std::function<void(qint64)> m_onTap;
    QList<Hit> m_hits;
};

// Wires the session to the widgets. The session is a child of the page, while m_rows has no parent
// and is deleted in the destructor.
ImChatSearchPage::ImChatSearchPage(state::ProviderContainer &container, QString conversationIdText, QString title,
                                   QWidget *parent)
    : Page(container, parent)
    , m_session(new ImChatSearchSession(container, conversationIdText, this))
    , m_title(std::move(title))
    , m_rows(new Rows([this](qint64 messageId) { openHit(messageId); }))
{
    setObjectName(QStringLiteral("ImChatSearchPage"));
    const design::AppTheme &theme = design::currentTheme();
    auto *topBar = new design::AppTopBar(QStringLiteral("查找聊天内容"));
    topBar->setElevation(0);

    // The submitted text is ignored because the session already has it: textChanged passes on each
    // edit through setKeyword.
    m_field = new design::SearchInput(QStringLiteral("搜索"), [this](const QString &) { m_session->submit(); });
    m_field->lineEdit()->setObjectName(QStringLiteral("imSearchField"));
    connect(m_field->lineEdit(), &QLineEdit::textChanged, m_session, &ImChatSearchSession::setKeyword);

    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(12, 0, 12, 0);
    chipRow->setSpacing(8);
    // Chips are appended in the order of imChatSearchFilters, and paintChips relies on that when
    // it matches chip i with filter i.
    for (const ImChatSearchFilter &filter : imChatSearchFilters()) {
        auto *chip = new design::ThemeButton(design::ButtonVariant::outlined, filter.label);
        chip->setObjectName(QStringLiteral("imSearchFilter:") + filter.label);
        connect(chip, &QAbstractButton::clicked, this, [this, value = filter.value] { m_session->selectFilter(value); });
        chipRow->addWidget(chip);
        m_chips.append(chip);
    }
    auto *chipScroll = new QScrollArea;
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setWidgetResizable(true);
    chipScroll->setWidget(chips);
    // The vertical bar is off, so the area has to be at least as tall as the chips; otherwise
    // their lower part could not be reached.
    chipScroll->setFixedHeight(chips->sizeHint().height() + 12);

    m_hint = new design::StyledLabel(QStringLiteral("选择类型可浏览该类型记录；「全部」下请输入关键词"),
                                     theme.text.bodySmall.withColor(QColor(design::tokens::kCaption)));
    m_hint->setObjectName(QStringLiteral("imSearchHint"));
    auto *hintRow = new QVBoxLayout;
    hintRow->setContentsMargins(16, 4, 16, 4);
    hintRow->addWidget(m_hint);

    m_body = new QWidget;
    // Holds the five panes of the body, one visible at a time. paint selects them by pointer, so
    // the order in which they are added does not matter.
    auto *stack = new QStackedLayout(m_body);
    auto *spinnerPane = new QWidget;
    auto *spinnerColumn = new QVBoxLayout(spinnerPane);
    m_spinner = new design::Spinner;
    m_spinner->setObjectName(QStringLiteral("imSearchSpinner"));
    spinnerColumn->addWidget(m_spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
    spinnerColumn->addStretch(1);
    stack->addWidget(spinnerPane);
    m_error = new design::StyledLabel(QString(), theme.text.bodyMedium.withColor(QColor(design::tokens::kCaption)));
    m_error->setObjectName(QStringLiteral("imSearchError"));
    m_error->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    stack->addWidget(m_error);
    // An empty pane for the state in which there is nothing to search for yet and the hint line
    // does the talking.
    m_nothing = new QWidget;
    stack->addWidget(m_nothing);
    m_list = new design::VirtualListView(m_rows);
    m_list->setObjectName(QStringLiteral("imSearchResults"));
    connect(m_list, &design::VirtualListView::scrollOffsetChanged, this, &ImChatSearchPage::loadMoreNearEnd);
    stack->addWidget(m_list);
    m_empty = new design::StyledLabel(QStringLiteral("未找到相关聊天记录"),
                                      theme.text.bodyMedium.withColor(QColor(design::tokens::kCaption)));
    m_empty->setObjectName(QStringLiteral("imSearchEmpty"));
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    stack->addWidget(m_empty);

    auto *fieldRow = new QVBoxLayout;
    fieldRow->setContentsMargins(12, 8, 12, 8);
    fieldRow->addWidget(m_field);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topBar);
    layout->addLayout(fieldRow);
    layout->addWidget(chipScroll);
    layout->addLayout(hintRow);
    layout->addWidget(m_body, 1);

    connect(m_session, &ImChatSearchSession::changed, this, &ImChatSearchPage::paint);
    // Closing the page ends the session at once, without waiting for the page to be destroyed; an
    // answer still on its way is then dropped.
    connect(this, &Page::closed, m_session, &ImChatSearchSession::close);
    paint();
}

ImChatSearchPage::~ImChatSearchPage()
{
    // The session is a child object and outlives this destructor's body, so it is closed before
    // the widgets that paint uses are deleted.
    m_session->close();
    delete m_list; // before the rows it draws from
    delete m_rows;
}

void ImChatSearchPage::showEvent(QShowEvent *event)
{
    Page::showEvent(event);
    kit::defer(m_field->lineEdit(), [edit = m_field->lineEdit()] { edit->setFocus(); });
}

// Colours the chip whose value equals the session's filter and resets the others. The selected
// property carries the same state for code that looks at the widget from outside.
void ImChatSearchPage::paintChips()
{
    const design::AppTheme &theme = design::currentTheme();
    const QList<ImChatSearchFilter> &filters = imChatSearchFilters();
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        const bool selected = filters.at(i).value == m_session->filter();
        if (selected)
            m_chips[i]->setColors(theme.colors.secondaryContainer, theme.colors.onSecondaryContainer);
        else
            m_chips[i]->setColors(Qt::transparent, theme.colors.onSurface);
        m_chips[i]->setProperty("selected", selected);
    }
}

// Redraws everything from the session's current state and keeps none of its own, so it can run
// after any change. The list's rows are set even when another pane ends up in front.
void ImChatSearchPage::paint()
{
    if (!isOpen())
        return;
    paintChips();
    const ImChatSearchSession &s = *m_session;
    // The hint explains how to start a search, so it goes away once a keyword or a filter makes
    // one possible, or while one is loading.
    m_hint->setVisible(!s.canRequest() && !s.isLoading());

    QList<Rows::Hit> hits;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (const ImMessage &message : s.results()) {
        Rows::Hit hit;
        hit.messageId = message.id;
        hit.text = imChatSearchHitText(message);
        hit.highlights = imChatSearchHighlightRanges(hit.text, s.keyword());
        hit.time = imChatSearchTimeLabel(message.createdAt, zone);
        hits.append(std::move(hit));
    }
    // The keyword is trimmed to match what the session sends, so surrounding spaces alone do not
    // change the hash of a row.
    m_list->setRows(m_rows->set(std::move(hits), s.hasMore(), s.keyword().trimmed()));

    auto *stack = static_cast<QStackedLayout *>(m_body->layout());
    // The order of the cases matters. A first page under way has no results and shows the spinner;
    // loading a further page has results and keeps the list. The failure text likewise needs an
    // empty result list, so hits already shown stay. What is left, a possible search that is not
    // loading and has no hits, shows the empty text.
    QWidget *shown = m_empty;
    if (s.isLoading() && s.results().isEmpty()) {
        // The stack holds the pane around the spinner and not the spinner itself, which became a
        // child of that pane when it was added to its column.
        shown = m_spinner->parentWidget();
    } else if (!s.error().isEmpty() && s.results().isEmpty()) {
        m_error->setText(s.error());
        shown = m_error;
    } else if (!s.canRequest()) {
        shown = m_nothing;
    } else if (s.isLoading() || !s.results().isEmpty()) {
        shown = m_list;
    }
    stack->setCurrentWidget(shown);
    // Checked later because the scroll range has to reflect the new rows. A first page too short
    // to scroll emits no scroll change, and without this call its next page would not be asked
    // for.
    if (shown == m_list)
        kit::defer(this, [this] { loadMoreNearEnd(); });
}

// Called on each scroll change and after a paint that shows the list. It may ask repeatedly:
// loadMore returns at once while a page is loading or when none is left.
void ImChatSearchPage::loadMoreNearEnd()
{
    // Within 120 px of the end (also when the hits do not fill the list).
    if (isOpen() && m_list->isVisible()
        && m_list->maxScrollOffset() - m_list->scrollOffset() <= design::VirtualListView::kStickDistance)
        m_session->loadMore();
}

// Replaces this screen, so going back from the conversation does not return to the search. Without
// a location for the message, or without a router around the page, the tap does nothing.
void ImChatSearchPage::openHit(qint64 messageId)
{
    const std::optional<QString> location = imChatSearchHitLocation(m_session->conversationId(), m_title, messageId);
    if (!location || !isOpen())
        return;
    if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(this))
        router->pushReplacement(*location);
}

} // namespace velmora::im
