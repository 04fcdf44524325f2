#include "design_system/components/selectable_text.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora::design {
namespace {

QTextCharFormat charFormat(const TextStyle &style)
{
    QTextCharFormat format;
    format.setFont(style.font());
    format.setForeground(style.color);
    return format;
}

struct DocumentSize
{
    QSizeF size;
    bool wrapped = false; // some line broke at the width
};

// Sizes the document at `width` (or unwrapped, for -1) without disturbing the widget's own layout.
DocumentSize documentSize(const QTextDocument &document, qreal width)
{
    std::unique_ptr<QTextDocument> copy(document.clone());
    copy->setDocumentMargin(0);
    copy->setTextWidth(width);
    DocumentSize size;
    size.size.setHeight(copy->size().height()); // lays the copy out
    size.size.setWidth(copy->idealWidth());
    for (QTextBlock block = copy->begin(); block.isValid() && !size.wrapped; block = block.next())
        size.wrapped = block.layout() && block.layout()->lineCount() > 1;
    return size;
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// The length of the text's start that is laid out: the whole text up to the limits, never splitting
// a surrogate pair. Shaping costs most in joined emoji and in long clusters (a chain of emoji joined
// into one, a letter under hundreds of marks), where a few thousand units take seconds: the start ends
// before the cluster that would pass kMaxShownJoiners joiners, and within a cluster longer than
// kMaxShownClusterUnits, after its first units. Every line is a layout of its own, so the start also
// ends before the line break that would begin a line past kMaxShownLines ("\r\n" is one cluster).
qsizetype shownLengthOf(const QString &text)
{
    const qsizetype limit = std::min(text.size(), SelectableText::kMaxShownCharacters);
    const auto wholePairs = [&text](qsizetype length) {
        return length > 0 && length < text.size() && text.at(length - 1).isHighSurrogate() ? length - 1 : length;
    };
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text.constData(), limit);
    int joiners = 0;
    int lines = 1;
    for (qsizetype start = 0; start < limit;) {
        qsizetype end = clusters.toNextBoundary();
        if (end < 0)
            end = limit;
        if (end - start > SelectableText::kMaxShownClusterUnits)
            return wholePairs(start + SelectableText::kMaxShownClusterUnits);
        joiners += int(std::count(text.cbegin() + start, text.cbegin() + end, QChar(0x200D)));
        lines += isLineBreak(text.at(start)) ? 1 : 0;
        if (joiners > SelectableText::kMaxShownJoiners || lines > SelectableText::kMaxShownLines)
            return start;
        start = end;
    }
    return wholePairs(limit);
}

// The text position of a document position before the cut: each line break is one block separator
// in the document, "\r\n" included.
qsizetype textPositionOf(const QString &text, int documentPosition)
{
    qsizetype at = 0;
    for (int position = 0; position < documentPosition && at < text.size(); ++position)
        at += text.at(at) == u'\r' && at + 1 < text.size() && text.at(at + 1) == u'\n' ? 2 : 1;
    return at;
}

} // namespace

SelectableText::SelectableText(QWidget *parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    document()->setDocumentMargin(0);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SelectableText::setContent(const QString &text, const TextStyle &style, const QList<Span> &spans)
{
    m_text = text;
    m_shownLength = shownLengthOf(text);
    m_style = style;
    m_spans = spans;
    m_cachedWidth = -1;
    m_naturalWidth = -1;
    const QString shown = m_shownLength < text.size() ? text.left(m_shownLength) : text;

    QTextDocument *doc = document();
    doc->clear();
    doc->setDefaultFont(style.font());
    QTextCursor cursor(doc);
    QTextBlockFormat block;
    if (style.height > 0)
        block.setLineHeight(style.lineHeight(), QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(block);
    // insertText keeps the text plain; line breaks become blocks with the same format.
    int at = 0;
    for (const Span &span : spans) {
        const int start = std::clamp(span.start, at, int(shown.size()));
        const int end = std::clamp(span.start + span.length, start, int(shown.size()));
        if (start > at)
            cursor.insertText(shown.mid(at, start - at), charFormat(style));
        if (end > start)
            cursor.insertText(shown.mid(start, end - start), charFormat(span.style));
        at = end;
    }
    if (at < shown.size())
        cursor.insertText(shown.mid(at), charFormat(style));
    if (m_shownLength < text.size())
        cursor.insertText(QStringLiteral("…"), charFormat(style));
    updateGeometry();
}

QMimeData *SelectableText::createMimeDataFromSelection() const
{
    // The mark of the cut is the document's last character.
    const QTextCursor selection = textCursor();
    const int mark = document()->characterCount() - 2;
    if (m_shownLength >= m_text.size() || selection.selectionEnd() <= mark)
        return QTextEdit::createMimeDataFromSelection();
    auto *data = new QMimeData;
    data->setText(m_text.mid(textPositionOf(m_text, selection.selectionStart())));
    return data;
}

TextStyle SelectableText::styleAt(int position) const
{
    for (const Span &span : m_spans)
        if (position >= span.start && position < span.start + span.length)
            return span.style;
    return m_style;
}

int SelectableText::naturalWidth() const
{
    if (m_naturalWidth < 0)
        m_naturalWidth = int(std::ceil(documentSize(*document(), -1).size.width())) + 1;
    return m_naturalWidth;
}

QSize SelectableText::sizeForMaxWidth(int maxWidth) const
{
    const DocumentSize laidOut = documentSize(*document(), std::max(1, maxWidth));
    // Unwrapped, the text is as wide as its widest line (its natural width); wrapped, it takes it all.
    const int width = laidOut.wrapped ? maxWidth : std::min(maxWidth, int(std::ceil(laidOut.size.width())) + 1);
    const int height = int(std::ceil(laidOut.size.height()));
    m_cachedWidth = width;
    m_cachedHeight = height;
    return QSize(width, height);
}

int SelectableText::heightForWidth(int width) const
{
    if (width != m_cachedWidth) {
        m_cachedWidth = width;
        m_cachedHeight = int(std::ceil(documentSize(*document(), std::max(1, width)).size.height()));
    }
    return m_cachedHeight;
}

QSize SelectableText::sizeHint() const
{
    const int width = naturalWidth();
    return QSize(width, heightForWidth(width));
}

} // namespace velmora::design
