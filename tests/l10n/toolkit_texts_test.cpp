// The toolkit's own file dialog follows the active language.

#include "l10n/toolkit_texts.h"

#include "support/active_language.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>

#include <gtest/gtest.h>

namespace velmora::l10n {
namespace {

// findChildren searches the whole tree below the dialog, so labels nested in inner widgets are
// found too.
QStringList labelsOf(const QFileDialog &dialog)
{
    QStringList texts;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

TEST(ToolkitTextsTest, TheFileDialogSpeaksTheActiveLanguage)
{
    ToolkitTexts texts;
    // The application does not take ownership, so texts must outlive its use; the last line takes
    // it out again for later tests.
    QCoreApplication::installTranslator(&texts);
    const struct
    {
        const char *language;
        const char *lookIn;
    } cases[] = {{"zh", "查找范围："}, {"en", "Look in:"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        // Must exist before the dialog, whose labels get their texts while its widgets are built.
        velmora::testing::ActiveLanguage language(c.language);
        QFileDialog dialog(nullptr, QStringLiteral("选择图片"));
        // A native dialog would have no QLabel children to read.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        EXPECT_TRUE(labelsOf(dialog).contains(QString::fromUtf8(c.lookIn))) << labelsOf(dialog).join(u'|').toStdString();
    }
    // The project's own texts are never looked up here.
    velmora::testing::ActiveLanguage chinese("zh");
    EXPECT_EQ(texts.translate("velmora", "Cancel"), QString());
    EXPECT_EQ(texts.translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    QCoreApplication::removeTranslator(&texts);
}

} // namespace
} // namespace velmora::l10n
