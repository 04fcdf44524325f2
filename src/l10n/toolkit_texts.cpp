/*
 * Answers the toolkit's translation requests from a fixed table of Chinese texts. translate()
 * checks the source text, the context and the active language before the lookup; a null string
 * means no translation here, on which Qt goes on to other installed translators and finally to the
 * source text.
 */
#include "l10n/toolkit_texts.h"

#include "l10n/active_localization.h"

#include <QHash>

#include <cstring>

namespace velmora::l10n {
namespace {

const QHash<QByteArray, QString> &chineseTexts()
{
    // Keys must equal the toolkit's source text exactly, mnemonic and colon included: "&Open" and
    // "Open" are two entries. The Chinese texts carry the mnemonic as a Latin letter in brackets,
    // as in 打开(&O).
    static const QHash<QByteArray, QString> texts = {
        {"Look in:", QStringLiteral("查找范围：")},
        {"File &name:", QStringLiteral("文件名(&N)：")},
        {"File name:", QStringLiteral("文件名：")},
        {"Files of type:", QStringLiteral("文件类型：")},
        {"Directory:", QStringLiteral("目录：")},
        {"&Open", QStringLiteral("打开(&O)")},
        {"Open", QStringLiteral("打开")},
        {"&Choose", QStringLiteral("选择(&C)")},
        {"Cancel", QStringLiteral("取消")},
        {"&Cancel", QStringLiteral("取消(&C)")},
        {"Back", QStringLiteral("后退")},
        {"Forward", QStringLiteral("前进")},
        {"Parent Directory", QStringLiteral("上一级目录")},
        {"Create New Folder", QStringLiteral("新建文件夹")},
        {"&New Folder", QStringLiteral("新建文件夹(&N)")},
        {"List View", QStringLiteral("列表视图")},
        {"Detail View", QStringLiteral("详细视图")},
        {"Sidebar", QStringLiteral("侧边栏")},
        {"Recent Places", QStringLiteral("最近访问的位置")},
        {"Computer", QStringLiteral("计算机")},
        {"My Computer", QStringLiteral("我的电脑")},
        {"Name", QStringLiteral("名称")},
        {"Size", QStringLiteral("大小")},
        {"Type", QStringLiteral("类型")},
        {"Date Modified", QStringLiteral("修改日期")},
        {"All Files (*)", QStringLiteral("所有文件 (*)")},
        {"Show &hidden files", QStringLiteral("显示隐藏文件(&H)")},
        {"&Rename", QStringLiteral("重命名(&R)")},
        {"&Delete", QStringLiteral("删除(&D)")},
    };
    return texts;
}

// The toolkit's own classes: the project's code asks for no translations.
bool isToolkitContext(const char *context) { return context && context[0] == 'Q'; }

} // namespace

QString ToolkitTexts::translate(const char *context, const char *sourceText, const char *, int) const
{
    if (!sourceText || !isToolkitContext(context) || !isChineseActive())
        return QString();
    // value() gives a null string for a missing key. The context is not part of the key, so "Open"
    // reads the same for each toolkit class that asks.
    return chineseTexts().value(QByteArray(sourceText));
}

} // namespace velmora::l10n
