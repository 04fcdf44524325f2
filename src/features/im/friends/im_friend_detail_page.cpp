/*
 * Shows one friend's record and lets the viewer change the remark, copy the public number or open
 * the direct chat. The page listens to the friend's provider and swaps one state widget at a time:
 * a spinner, a failure text or the body. While a body is shown, new records are handed to it
 * instead of building another, so a remark being typed survives them. Saving the remark
 * invalidates the friend and the friend list, and the changed record comes back along the same
 * path.
 */
#include "features/im/friends/im_friend_detail_page.h"

#include "features/im/friends/im_friend_rules.h"
#include "features/im/friends/im_friend_widgets.h"
#include "features/im/screens/im_list_parts.h"
#include "features/im/workspace/im_direct_friend_chat.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "core/state/container_deferral.h"
#include "design_system/components/busy_button.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_inputs.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "features/im/application/im_state_providers.h"
#include "features/im/content/text_cuts.h"
#include "features/im/data/im_repository.h"
#include "l10n/active_localization.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/scroll_body.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

// Leaves one third of the spare height above the child and two thirds below, so 240 free pixels
// split into 80 and 160.
QWidget *centred(QWidget *child)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(child);
    column->addStretch(2);
    return box;
}

} // namespace

// Builds the record's labels empty, then fills them through the same showRecord() and
// retranslate() that later updates use, so the first display and a refresh follow one path.
ImFriendDetailBody::ImFriendDetailBody(state::ProviderContainer &container, const ImFriend &friendRecord, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_friend(friendRecord)
{
    setObjectName(u"friendDetailBody"_s);
    const design::AppTheme &theme = design::currentTheme();
    const design::TextStyle caption = theme.text.bodyMedium.withColor(QColor(design::tokens::kCaption));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 24);
    column->setSpacing(10);

    // 1. Who the friend is.
    auto *card = new QWidget;
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(16, 16, 16, 16);
    cardRow->setSpacing(14);
    m_avatar = new ImLetterAvatar(QString(), 56);
    m_avatar->setObjectName(u"friendAvatar"_s);
    cardRow->addWidget(m_avatar, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    m_title = new design::StyledLabel(QString(), theme.text.titleLarge.withWeight(700));
    m_title->setObjectName(u"friendTitle"_s);
    names->addWidget(m_title);
    m_nickname = new design::StyledLabel(QString(), caption);
    m_nickname->setObjectName(u"friendNickname"_s);
    names->addWidget(m_nickname);
    m_login = new design::StyledLabel(QString(), caption);
    m_login->setObjectName(u"friendLogin"_s);
    names->addWidget(m_login);
    m_publicRow = new QWidget;
    m_publicRow->setObjectName(u"friendPublicRow"_s);
    auto *publicRow = new QHBoxLayout(m_publicRow);
    publicRow->setContentsMargins(0, 0, 0, 0);
    publicRow->setSpacing(4);
    m_publicNumber = new design::StyledLabel(QString(), caption);
    m_publicNumber->setObjectName(u"friendPublicNumber"_s);
    publicRow->addWidget(m_publicNumber, 1);
    m_copy = new design::IconButton(design::Icon::contentCopy, theme.colors.primary);
    m_copy->setObjectName(u"copyPublicNumber"_s);
    m_copy->setBoxSize(32);
    m_copy->setGlyphSize(18);
    connect(m_copy, &QAbstractButton::clicked, this, &ImFriendDetailBody::copyPublicNumber);
    publicRow->addWidget(m_copy);
    names->addWidget(m_publicRow);
    cardRow->addLayout(names, 1);
    column->addWidget(imWhiteCard({card}, false));

    // 2-4. The remark.
    column->addSpacing(8);
    column->addWidget(new design::StyledLabel(u"备注名"_s, theme.text.titleSmall.withWeight(700)));
    auto *area = new design::TextArea(u"仅自己可见，用于区分重名好友"_s, 1, 3);
    m_remark = area->editor();
    m_remark->setObjectName(u"remarkField"_s);
    // Connected before the counter exists, so the text must not change until the constructor has
    // made it: onRemarkChanged() writes to the counter.
    connect(m_remark, &QPlainTextEdit::textChanged, this, &ImFriendDetailBody::onRemarkChanged);
    column->addWidget(area);
    m_counter = new design::StyledLabel(QString(), theme.text.bodySmall.withColor(QColor(design::tokens::kCaption)));
    m_counter->setObjectName(u"remarkCounter"_s);
    m_counter->setAlignment(Qt::AlignRight);
    column->addWidget(m_counter);
    m_save = new design::BusyButton(design::ButtonVariant::filled, u"保存备注"_s);
    m_save->setObjectName(u"saveRemarkButton"_s);
    connect(m_save, &QAbstractButton::clicked, this, [this] { async::fireAndForget(_saveRemark(), "im_friends"); });
    column->addWidget(m_save);

    // 5. The direct chat.
    auto *chat = new design::ThemeButton(design::ButtonVariant::outlined, u"发消息"_s);
    chat->setObjectName(u"sendMessageButton"_s);
    chat->setLeadingIcon(design::Icon::chat);
    // m_friend is read at the click, so the chat opens with the latest record rather than the one
    // the body was built with.
    connect(chat, &QAbstractButton::clicked, this, [this] {
        async::fireAndForget(openImDirectFriendChat(m_container, this, m_friend), "im_friends");
    });
    column->addWidget(chat);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(kit::scrollBody(content));

    // Setting the text fires textChanged just as typing does. m_applying marks the change as
    // coming from the record, so m_edited stays false and later records may still update the
    // field.
    m_applying = true;
    m_remark->setPlainText(m_friend.remark);
    m_applying = false;
    showRecord();
    retranslate();
}

void ImFriendDetailBody::setFriend(const ImFriend &friendRecord)
{
    // Compared before m_friend is overwritten; afterwards the two remarks would be equal.
    const bool remarkChanged = friendRecord.remark != m_friend.remark;
    m_friend = friendRecord;
    // A field the viewer has edited is left alone: if the record's remark goes from "Ann" to
    // "Anna" while "Annie" has been typed, "Annie" stays. An unchanged remark is not written
    // either, which spares the cursor a jump to the start.
    if (remarkChanged && !m_edited) {
        m_applying = true;
        m_remark->setPlainText(m_friend.remark);
        m_applying = false;
    }
    showRecord();
    retranslate();
}

// Fills in what comes from the record except the public number, whose text carries a translated
// label and is written by retranslate(). A new record therefore needs both calls.
void ImFriendDetailBody::showRecord()
{
    const QString title = m_friend.displayTitle();
    m_avatar->setLetter(imPersonAvatarLetter(title));
    m_title->setText(title);
    // A name of blanks trims to nothing and hides its line, so no label stands without a value;
    // the login id below is treated alike.
    const QString fullName = m_friend.fullName.trimmed();
    m_nickname->setText(u"昵称："_s + fullName);
    m_nickname->setVisible(!fullName.isEmpty());
    const QString login = m_friend.loginId.trimmed();
    m_login->setText(u"登录账号："_s + login);
    m_login->setVisible(!login.isEmpty());
    // Zero and below count as having no public number; hiding the whole row takes the copy button
    // away too.
    m_publicRow->setVisible(m_friend.publicUserNo > 0);
    updateCounter();
}

// Depends on the language and on m_friend, so it has to run after either one changes.
void ImFriendDetailBody::retranslate()
{
    m_publicNumber->setText(l10n::pick(u"数字身份："_s, u"Public ID: "_s) + QString::number(m_friend.publicUserNo));
    m_copy->setToolTip(l10n::pick(u"复制数字身份"_s, u"Copy public ID"_s));
}

// Runs for typed changes and for those set by code: cuts a text over the limit, notes whether the
// viewer made the change and updates the counter.
void ImFriendDetailBody::onRemarkChanged()
{
    const QString text = m_remark->toPlainText();
    if (imCharacterCount(text) > kImFriendRemarkMaxCharacters) {
        // Typing or pasting past the limit keeps what fits; the cursor stays where it was, or at the end.
        const int cursorAt = m_remark->textCursor().position();
        const QString kept = imLimitFriendRemark(text);
        // setPlainText() would otherwise emit textChanged and enter this handler again; the
        // counter is brought up to date by the call at the end instead.
        const QSignalBlocker quiet(m_remark);
        m_remark->setPlainText(kept);
        QTextCursor cursor = m_remark->textCursor();
        // setPlainText() leaves the cursor at the start, and a position past the end is not
        // accepted. With the cursor at 12 and 10 units kept it goes to 10; at 4 it stays at 4.
        cursor.setPosition(qMin<int>(cursorAt, int(kept.size())));
        m_remark->setTextCursor(cursor);
    }
    if (!m_applying)
        m_edited = true;
    updateCounter();
}

// Counts with the same function as the limit check, so the number shown and the cut agree.
void ImFriendDetailBody::updateCounter()
{
    m_counter->setText(QString::number(imCharacterCount(m_remark->toPlainText())) + u"/"_s
                       + QString::number(kImFriendRemarkMaxCharacters));
}

void ImFriendDetailBody::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setBusy(saving);
    m_save->setEnabled(!saving);
}

QCoro::Task<> ImFriendDetailBody::_saveRemark()
{
    // Turns away a second call while one is running, even one that does not come from the disabled
    // button.
    if (m_saving)
        co_return;
    setSaving(true);
    // Held in a local, since setFriend() may replace m_friend during the wait and the refresh
    // afterwards has to name the friend the request was for.
    const qint64 friendId = m_friend.id;
    state::ProviderContainer &container = m_container;
    QPointer<QWidget> window(this->window());
    const auto self = navigation::ownerGuard(this);
    try {
        const ImRepository repository = container.read(imRepositoryProvider);
        co_await repository.patchFriendRemark(friendId, m_remark->toPlainText());
    } catch (...) {
        // m_edited is not cleared on failure, so the typed text stays protected from incoming
        // records and can be saved again.
        if (self) {
            setSaving(false);
            kit::showNotice(this, kit::serviceTextOr(std::current_exception(), u"保存失败："_s, u"保存失败，请稍后重试"_s));
        }
        co_return;
    }
    if (!self)
        co_return;
    // Cleared before the refresh is queued: with the field counted as unedited, the record that
    // the refresh brings may write the stored remark into it.
    m_edited = false;
    setSaving(false);
    if (window)
        state::defer(container, [friendId](state::ProviderContainer &c) {
            c.invalidate(imFriendDetailProvider(friendId));
            c.invalidate(imFriendsProvider);
        });
    kit::showNotice(this, u"备注已保存"_s);
}

// Copies the bare digits without the translated label, so 1000000001 is pasted as just that
// number.
void ImFriendDetailBody::copyPublicNumber()
{
    QGuiApplication::clipboard()->setText(QString::number(m_friend.publicUserNo));
    if (navigation::ownerGuard(this))
        kit::showNotice(this, l10n::pick(u"已复制数字身份"_s, u"Public ID copied"_s));
}

ImFriendDetailPage::ImFriendDetailPage(state::ProviderContainer &container, qint64 userId, QWidget *parent)
    : Page(container, parent)
    , m_container(container)
{
    setObjectName(u"ImFriendDetailPage"_s);
    m_frame = imFriendPageColumn(this, u"好友资料"_s);

    // An id of 0 or below gets a fixed text and no listener, so the provider is not asked and the
    // page stays in this state.
    if (userId <= 0) {
        auto *invalid = imGreyText(u"无效的用户"_s, true);
        invalid->setObjectName(u"invalidUser"_s);
        showState(centred(invalid));
        return;
    }
    // The first call comes from inside this constructor, so m_frame has to be set before it. A
    // value is looked for ahead of an error, so the failure text appears only when there is no
    // record to show.
    scope().listen(
        imFriendDetailProvider(userId),
        [this](const state::AsyncValue<ImFriend> &value) {
            if (const ImFriend *record = value.valueOrNull()) {
                if (m_body) {
                    m_body->setFriend(*record);
                } else {
                    // m_body is set before showState(), which compares it with the outgoing
                    // widget. That widget is a spinner, a failure text or none here, so the new
                    // pointer is kept.
                    m_body = new ImFriendDetailBody(m_container, *record);
                    showState(m_body);
                }
            } else if (value.hasError()) {
                auto *failed = imGreyText(u"加载失败"_s, true);
                failed->setObjectName(u"friendLoadError"_s);
                showState(centred(failed));
            } else {
                showState(centred(imCentredSpinner()));
            }
        },
        {.fireImmediately = true});
}

// Without a body, as before the first record or for an invalid id, there is no text to renew.
void ImFriendDetailPage::retranslate()
{
    if (m_body)
        m_body->retranslate();
}

// Keeps a single state widget in the frame: the previous one is retired before the new one is
// added. Passing the widget already shown changes nothing, which also keeps it from being deleted.
void ImFriendDetailPage::showState(QWidget *state)
{
    if (state == m_state)
        return;
    if (m_state) {
        // Clearing the pointer makes the next record build a new body instead of updating one that
        // is about to be deleted.
        if (m_state == m_body)
            m_body = nullptr;
        m_frame->removeWidget(m_state);
        // Leaving the layout does not hide a widget, and deleteLater() frees it only once control
        // is back in the event loop; until then it would stay visible beside the new state.
        m_state->hide();
        m_state->deleteLater();
    }
    m_state = state;
    m_frame->addWidget(state);
}

} // namespace velmora::im
