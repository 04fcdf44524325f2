/*
 * Supplies the constant content that the dashboard sections turn into widgets, in Chinese and
 * English, together with the locations that taps push. Each list is a function-local static: it is
 * built on the first call and then handed out by const reference, so callers can hold references
 * to its records without copying. List order matters, since the sections number their object names
 * by position and place the news cards by index. The navigation lookup at the end is a plain
 * switch without state.
 */
#include "features/workspace/home/home_sample_data.h"

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

// Both arguments must be null-terminated, since fromUtf16 without a length reads up to the
// terminator; the text is copied into the QStrings.
TextPair pair(const char16_t *zh, const char16_t *en) { return TextPair(QString::fromUtf16(zh), QString::fromUtf16(en)); }

} // namespace

const QList<HomeNewsCard> &homeNewsCards()
{
    // Declared before the cards because their initialiser copies it into each record.
    static const TextPair source = pair(u"Velmora 财经", u"Velmora Finance");
    // The ratio sets the cover's shape: at a width of 184, a ratio of 0.92 means a height of 200.
    // QColor's constructor from a QRgb ignores the alpha byte, so these colours are opaque
    // whatever their top byte says.
    static const QList<HomeNewsCard> cards = {
        {pair(u"宏观", u"Macro"),
         pair(u"美联储官员称需更多数据确认通胀回落路径，市场预期年内降息窗口收窄。",
              u"Fed speakers want more inflation data before cuts; markets trim odds of an early easing window."),
         pair(u"Velmora AI 摘要 · 2 小时前", u"Velmora AI digest · 2h ago"), source, 1.02, QColor(0xFF3D5AFE),
         QColor(0xFF7C9CFF), u"1.2w"_s, u"/finance"_s},
        {pair(u"政策", u"Policy"),
         pair(u"国资委强调央企合约数字化与供应链金融穿透监管，链上存证逐步纳入招投标加分项。",
              u"SOEs are pushed on digital contracts and supply-chain finance oversight; on-chain attestation gains "
              u"weight in tenders."),
         pair(u"Velmora AI 摘要 · 昨日", u"Velmora AI digest · yesterday"), source, 0.92, QColor(0xFF0D9488),
         QColor(0xFF5EEAD4), u"986"_s, u"/finance"_s},
        {pair(u"市场", u"Markets"),
         pair(u"离岸人民币窄幅震荡，中间价连续小幅上调，出口企业锁汇与套保需求升温。",
              u"CNH trades in a tight band with a slightly stronger fixing; exporters revisit FX hedging."),
         pair(u"Velmora AI 摘要 · 5 小时前", u"Velmora AI digest · 5h ago"), source, 0.98, QColor(0xFF7C3AED),
         QColor(0xFFC4B5FD), u"2.4k"_s, u"/finance"_s},
        {pair(u"行业", u"Industry"),
         pair(u"算力租赁与国产 GPU 生态报告：中小企业上云降本的三条路径。",
              u"GPU leasing & domestic silicon: three paths for SMBs to cut cloud spend."),
         pair(u"Velmora AI 摘要 · 3 天前", u"Velmora AI digest · 3d ago"), source, 1.06, QColor(0xFFEA580C),
         QColor(0xFFFDBA74), u"3.1k"_s, u"/finance"_s},
    };
    return cards;
}

const QList<HomeShortcut> &homeShortcuts()
{
    static const QList<HomeShortcut> shortcuts = {
        {design::Icon::gridView, pair(u"AI 金融分析", u"AI finance"), u"/finance"_s},
        {design::Icon::analytics, pair(u"合同分析", u"Contract analysis"), u"/finance/contract/latest"_s},
        {design::Icon::summarize, pair(u"研报生成", u"Generate report"), u"/finance/report"_s},
        {design::Icon::monitorHeart, pair(u"组合监控", u"Portfolio monitor"), u"/finance/portfolio"_s},
    };
    return shortcuts;
}

const QList<HomeOverviewRow> &homeOverviewRows()
{
    // The first row has no divider above it, so no line is drawn along the card's top edge.
    static const QList<HomeOverviewRow> rows = {
        {design::Icon::description, pair(u"合同中心", u"Contracts"), pair(u"待办签署与归档进度", u"Signatures & archive status"),
         u"/contracts"_s, false},
        {design::Icon::cameraFront, pair(u"会议", u"Meetings"), pair(u"日程、历史与入会", u"Schedule, history & join"),
         u"/meeting"_s, true},
        {design::Icon::notificationsActive, pair(u"消息中心", u"Message center"),
         pair(u"系统通知与业务提醒", u"System & business alerts"), u"/messages"_s, true},
        {design::Icon::verifiedUser, pair(u"存证与证据", u"Evidence & attestation"),
         pair(u"链上存证与材料管理", u"On-chain proofs & files"), u"/evidence"_s, true},
    };
    return rows;
}

const QList<HomeNegotiation> &homeNegotiations()
{
    // These records carry no location: the rows made from them push nothing, and only the
    // section's "View all" button navigates.
    static const QList<HomeNegotiation> rows = {
        {design::Icon::business, pair(u"环球物流有限公司", u"Global Logistics LLC"),
         pair(u"服务等级协议 v4", u"Service Level Agreement v4"), pair(u"进行中", u"ACTIVE"), QColor(0xFF166534),
         QColor(0xFFDCFCE7), pair(u"2 分钟前更新", u"Updated 2m ago")},
        {design::Icon::storefront, pair(u"TechNodes 零售", u"TechNodes Retail"),
         pair(u"批量采购合同", u"Bulk procurement contract"), pair(u"等待中", u"WAITING"), QColor(0xFF92400E),
         QColor(0xFFFEF3C7), pair(u"1 小时前更新", u"Updated 1h ago")},
    };
    return rows;
}

const QList<HomeProgress> &homeContractProgress()
{
    // The colour here is for the status text only; the bar picks its own from the progress value,
    // where 1.0 counts as complete.
    static const QList<HomeProgress> rows = {
        {pair(u"合规检查", u"Compliance check"), pair(u"已完成", u"Complete"), QColor(0xFF16A34A), 1.0},
        {pair(u"乙方签署", u"Party B signature"), pair(u"待处理", u"Pending"), QColor(0xFF246BFD), 0.35},
    };
    return rows;
}

// Index 0 has no case of its own: it shares the default with out-of-range values, so 0, -1 and 5
// all give "/".
QString homeNavLocation(int index)
{
    switch (index) {
    case 1: return u"/matching"_s;
    case 2: return u"/im"_s;
    case 3: return u"/meeting"_s;
    case 4: return u"/evidence"_s;
    default: return u"/"_s;
    }
}

} // namespace velmora::workspace
