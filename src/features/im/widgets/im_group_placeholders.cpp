#include "features/im/widgets/im_group_placeholders.h"

#include "core/network/http_request_error.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"

#include <QDateTime>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {

namespace {

// Adds just the upper stretch. The caller must add an equal one after its last item, or the
// content sinks to the bottom instead of being centred.
QVBoxLayout *centredColumn(QWidget *pane)
{
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    return column;
}

// Created without a parent; the label gets one when it is added to the pane's layout.
design::StyledLabel *centredText(const QString &text, const design::TextStyle &style)
{
    auto *label = new design::StyledLabel(text, style);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

ImGroupPlaceholderPane::ImGroupPlaceholderPane(ImGroupPlaceholderArgs args, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"imGroupPlaceholderPane"_s);
    const design::AppTheme &theme = design::currentTheme();
    auto *column = centredColumn(this);

    auto *icon = new design::IconView(args.icon, theme.colors.primary, 36);
    QColor tint = theme.colors.primary;
    tint.setAlphaF(0.1);
    icon->setBackground(tint, 72, -1);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    column->addWidget(centredText(args.title, theme.text.titleMedium.withWeight(700)));
    // A message of nothing but spaces adds no label, so no empty line and spacing appear under the
    // title.
    if (!args.message.trimmed().isEmpty()) {
        m_message = centredText(args.message, theme.text.bodyMedium.withColor(design::onSurfaceVariant()));
        column->addWidget(m_message);
    }
    if (args.onRetry) {
        m_retry = new design::ThemeButton(design::ButtonVariant::filled, args.retryLabel);
        m_retry->setColors(theme.colors.secondaryContainer, theme.colors.onSecondaryContainer);
        m_retry->setObjectName(u"imGroupRetryButton"_s);
        // The callback is moved into the connection, which keeps it for the life of the button.
        // args.onRetry must not be used after this, so the test for it comes first.
        connect(m_retry, &QAbstractButton::clicked, this, [onRetry = std::move(args.onRetry)] { onRetry(); });
        column->addSpacing(4);
        column->addWidget(m_retry, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

ImGroupLoadingPane::ImGroupLoadingPane(const QString &message, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"imGroupLoadingPane"_s);
    auto *column = centredColumn(this);
    column->addWidget(new design::Spinner, 0, Qt::AlignHCenter);
    column->addWidget(centredText(message, design::currentTheme().text.bodyMedium.withColor(design::onSurfaceVariant())));
    column->addStretch(1);
}

ImGroupPlaceholderPane *imGroupLoadFailurePane(const QString &message, std::function<void()> retry)
{
    return new ImGroupPlaceholderPane(
        {.icon = design::Icon::cloudOff, .title = u"加载失败"_s, .message = message, .onRetry = std::move(retry)});
}

// Pass null as `shown` the first time, when there is nothing to replace.
QWidget *imGroupSwapBody(QLayout *body, QWidget *shown, QWidget *next)
{
    if (shown) {
        body->removeWidget(shown);
        shown->hide();
        // Deleted later rather than at once, as the swap may be running inside a signal of this
        // very widget, such as its retry button. It is hidden first because it lives on until the
        // event loop gets to it.
        shown->deleteLater();
    }
    body->addWidget(next);
    return next;
}

ImGroupBusyVeil::ImGroupBusyVeil(const QString &objectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    // The veil shows that work is going on but does not block: clicks reach the widgets beneath
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new design::Spinner, 0, Qt::AlignCenter);
}

void ImGroupBusyVeil::paintEvent(QPaintEvent *)
{
    // An alpha of 0x0d is 13 of 255, about 5% black.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 0x0d));
}

QString imGroupRequestErrorMessage(std::exception_ptr failure)
{
    try {
        // Rethrowing a null exception_ptr is undefined, so a null one skips this and ends at the
        // general text below.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const network::HttpRequestError &error) {
        if (!error.message().isEmpty())
            return error.message();
        const std::optional<int> status = error.statusCode();
        // Used when the error has no message of its own: status 503 gives "网络错误 (503)", no status
        // gives "网络错误 (?)".
        return u"网络错误 ("_s + (status ? QString::number(*status) : u"?"_s) + u')';
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    // Reached for a null failure and for thrown values that are not a std::exception.
    return u"未知错误"_s;
}

design::Icon imGroupFileIconForName(const QString &name)
{
    using design::Icon;
    // The last dot counts and case does not: "a.tar.ZIP" gives "zip". A name without a dot, or
    // ending in one, gives an empty extension, which matches no entry and falls to the general
    // file icon.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    static const std::pair<QStringView, Icon> kIcons[] = {
        {u"pdf", Icon::pictureAsPdf},  {u"zip", Icon::archiveFolder}, {u"rar", Icon::archiveFolder},
        {u"7z", Icon::archiveFolder},  {u"xls", Icon::tableChart},    {u"xlsx", Icon::tableChart},
        {u"csv", Icon::tableChart},    {u"ppt", Icon::slideshow},     {u"pptx", Icon::slideshow},
        {u"doc", Icon::description},   {u"docx", Icon::description},  {u"jpg", Icon::image},
        {u"jpeg", Icon::image},        {u"png", Icon::image},         {u"gif", Icon::image},
        {u"webp", Icon::image},        {u"mp4", Icon::videoFile},     {u"mov", Icon::videoFile},
        {u"avi", Icon::videoFile},     {u"mp3", Icon::audioFile},     {u"wav", Icon::audioFile},
        {u"m4a", Icon::audioFile},
    };
    for (const auto &[known, icon] : kIcons) {
        if (extension == known)
            return icon;
    }
    return Icon::insertDriveFile;
}

QString imGroupFormatMessageTime(qint64 epochSeconds)
{
    // Zero and negative times count as not set and give an empty text instead of a date around
    // 1970.
    if (epochSeconds < 1)
        return QString();
    // Takes seconds, not milliseconds, and shows local time without the year: 86400 reads "01/02
    // 00:00" in UTC.
    return QDateTime::fromSecsSinceEpoch(epochSeconds).toString(u"MM/dd HH:mm"_s);
}

} // namespace velmora::im
