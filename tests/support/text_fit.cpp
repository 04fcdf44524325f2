/*
 * Walks the widgets of a laid-out window and reports texts that do not fit: cut off, wider than
 * their space, or lying over one another. For a visible text, the walk works out where its ink
 * should lie and how much of its widget the ancestors leave showing, both in window coordinates so
 * that texts from different parents can be compared. Size faults are found per widget during the
 * walk, while overlaps are found afterwards from the collected list. Nothing is changed in the
 * window, so it must already be shown and have its final layout when the check runs.
 */
#include "support/text_fit.h"

#include "design_system/components/modal_host.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/underline_tab_row.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::testing {
namespace {

// One text as the window shows it: where its ink lies and what of its widget is visible, in the window's
// coordinates.
struct ShownText
{
    const QWidget *widget;
    QString text;
    // Already trimmed to `visible`, so it may be empty when the widget shows but its text is
    // scrolled away.
    QRect ink;
    QRect visible;
};

// Names a text for a report line, with the object name added after the class when one is set.
QString describe(const QWidget *widget, const QString &text)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += u'#' + widget->objectName();
    // Both values go into one arg() call, so a "%2" inside the text itself is not replaced by the
    // name.
    return QStringLiteral("\"%1\" (%2)").arg(text, name);
}

// isVisible() already accounts for hidden ancestors; the walk is there for isWindow(), since
// findChildren() also returns the contents of separate top-level windows parented to this one,
// whose positions mean nothing here.
bool shown(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *w = widget; w && w != window; w = w->parentWidget()) {
        if (!w->isVisible() || w->isWindow())
            return false;
    }
    return true;
}

// What of `widget` its ancestors up to `window` let show, in the window's coordinates.
QRect visibleRect(const QWidget *widget, const QWidget *window)
{
    QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        area &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    // The loop stops before the window, so its own edges are applied here.
    return area & window->rect();
}

// Where a text of `inkWidth` x `inkHeight` lies in `widget` drawn with `alignment`.
QRect inkRect(const QWidget *widget, const QWidget *window, int inkWidth, int inkHeight, Qt::Alignment alignment,
              const QRect &box)
{
    // Ink is capped to the box, so a text too big for its own widget is not placed outside it; the
    // callers report that case by comparing sizes. Centred ink 40 wide in a box 100 wide at left 0
    // starts at 30.
    const int width = std::min(inkWidth, box.width());
    const int height = std::min(inkHeight, box.height());
    int left = box.left();
    if (alignment & Qt::AlignHCenter)
        left += (box.width() - width) / 2;
    else if (alignment & Qt::AlignRight)
        left += box.width() - width;
    int top = box.top();
    if (alignment & Qt::AlignVCenter)
        top += (box.height() - height) / 2;
    else if (alignment & Qt::AlignBottom)
        top += box.height() - height;
    return QRect(widget->mapTo(window, QPoint(left, top)), QSize(width, height));
}

// Only an ancestor that really has something to scroll sideways counts: a scroll area whose
// content fits has a maximum of 0, and a cut inside it is still a fault.
bool inSidewaysScroller(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(w); area && area->horizontalScrollBar()->maximum() > 0)
            return true;
    }
    return false;
}

// Strict: a widget is not its own ancestor.
bool isAncestor(const QWidget *ancestor, const QWidget *widget)
{
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

} // namespace

TextFitReport checkTextFit(const QWidget *window)
{
    TextFitReport report;
    std::vector<ShownText> texts;
    // Checks the text against its ancestors' clipping and keeps it for the overlap pass. One pixel
    // of slack absorbs rounding: ink starting at 10 may be cut from 11, but is reported when
    // visible only from 12.
    const auto add = [&](const QWidget *widget, const QString &text, const QRect &ink) {
        const QRect visible = visibleRect(widget, window);
        if (visible.isEmpty())
            return; // scrolled away
        // Scrolled part way out of view above or below is how a page scrolls, and at a side how a row
        // that scrolls sideways shows that more follow; cut at a side elsewhere is a fault.
        if (ink.width() > 0 && (visible.left() > ink.left() + 1 || visible.right() < ink.right() - 1)
            && visible.intersects(ink) && !inSidewaysScroller(widget, window))
            report.faults.append(QStringLiteral("clipped at a side: ") + describe(widget, text));
        texts.push_back({widget, text, ink & visible, visible});
    };

    // An open modal covers what lies under it: only its own texts count then.
    const QWidget *modal = nullptr;
    // If several hosts have an open modal, the last one found is used.
    for (const design::ModalHost *host : window->findChildren<design::ModalHost *>()) {
        if (host->count() > 0 && shown(host, window))
            modal = host->topFrame();
    }
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        if (!shown(widget, window) || (modal && !isAncestor(modal, widget)))
            continue;
        if (const auto *label = qobject_cast<const design::StyledLabel *>(widget)) {
            if (label->text().trimmed().isEmpty() || label->width() <= 0)
                continue;
            // The height the text needs at the width the label actually got; a label 40 high
            // passes with 41 needed and fails with 42.
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height() + 1)
                report.faults.append(QStringLiteral("cut below (%1 of %2 px high): ").arg(label->height()).arg(needed)
                                     + describe(label, label->text()));
            // At its one-line width or wider a label shows its text whole, whatever the wrap decided.
            if (label->isCut() && label->width() < label->sizeHint().width())
                report.elided.append(describe(label, label->text()));
            const int natural = label->sizeHint().width();
            add(label, label->text(),
                inkRect(label, window, natural, needed, label->alignment(), label->rect()));
        } else if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            // Rich text is skipped because the font metrics below would measure its markup as
            // characters.
            if (label->text().trimmed().isEmpty() || label->textFormat() == Qt::RichText)
                continue;
            const QRect box = label->contentsRect();
            // The advance of the whole text on one line. For a wrapping label it may well exceed
            // the box, which is no fault; inkRect() then caps it to the box's width.
            const int width = int(std::ceil(label->fontMetrics().horizontalAdvance(label->text())));
            if (!label->wordWrap() && width > box.width() + 1)
                report.faults.append(QStringLiteral("wider than its label (%1 of %2 px): ").arg(width).arg(box.width())
                                     + describe(label, label->text()));
            const int height = label->wordWrap() ? label->heightForWidth(box.width()) : label->fontMetrics().height();
            if (height > box.height() + 1)
                report.faults.append(QStringLiteral("cut below (%1 of %2 px high): ").arg(box.height()).arg(height)
                                     + describe(label, label->text()));
            add(label, label->text(), inkRect(label, window, width, height, label->alignment(), box));
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            if (button->text().trimmed().isEmpty())
                continue;
            // The size hint also covers the button's padding and icon, so a button can be reported
            // while its letters alone would still fit.
            const QSize natural = button->sizeHint();
            if (natural.width() > button->width() + 1)
                report.faults.append(QStringLiteral("narrower than its text (%1 of %2 px): ")
                                         .arg(button->width())
                                         .arg(natural.width())
                                     + describe(button, button->text()));
            // The button's full height is taken as ink, so anything that reaches over its middle
            // counts as an overlap, even above or below the letters.
            add(button, button->text(), inkRect(button, window, natural.width(), button->height(), Qt::AlignCenter,
                                                button->rect()));
        } else if (const auto *segments = qobject_cast<const design::SegmentedButton *>(widget)) {
            // Segments are only asked whether their labels are cut; they add nothing to the
            // overlap pass.
            for (int i = 0; i < segments->labels().size(); ++i) {
                if (segments->isLabelCut(i))
                    report.faults.append(QStringLiteral("cut in its segment: ") + describe(segments, segments->labels().at(i)));
            }
        } else if (const auto *tabs = qobject_cast<const design::UnderlineScrollTabRow *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                const QWidget *tab = tabs->tabAt(i);
                // The whole tab stands in for its text, so the report names it by its index from
                // 0.
                add(tab, QStringLiteral("tab %1").arg(i), QRect(tab->mapTo(window, QPoint(0, 0)), tab->size()));
            }
        }
    }

    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Starting at i + 1 compares each pair once and never a text with itself.
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            const ShownText &a = texts[i];
            const ShownText &b = texts[j];
            // A widget inside another lies over it by design, such as a label within a tab, so
            // such pairs are left out.
            if (a.ink.isEmpty() || b.ink.isEmpty() || isAncestor(a.widget, b.widget) || isAncestor(b.widget, a.widget))
                continue;
            if (a.ink.intersects(b.ink))
                report.faults.append(QStringLiteral("overlapping: ") + describe(a.widget, a.text) + QStringLiteral(" and ") + describe(b.widget, b.text));
        }
    }
    return report;
}

} // namespace velmora::testing
