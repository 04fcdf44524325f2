// The conversation list with its real rows (bubbles of text, replies, pictures, voice, files, cards,
// separators and system lines): the first frame after setting 5,000 rows, a scroll step, resident
// memory at 500 and 5,000 rows, and appending one row at 500 while following the end.

#include "design_system/components/virtual_list_view.h"
#include "design_system/utils/image_cache.h"
#include "design_system/utils/image_loader.h"
#include "features/im/widgets/im_chat_list_view.h"

#include "frame_measurement.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

using velmora::benchmarks::render;
using velmora::benchmarks::residentKb;
using velmora::benchmarks::threadCpuMs;

using namespace velmora::im;

// Pictures from memory, decoded as the list shows them.
class MemoryLoader : public velmora::design::ImageLoader
{
public:
    // Encodes one 640 x 400 picture up front. Each fetch() hands out these same bytes whatever the
    // URL, so loading costs a copy while decoding stays real work.
    MemoryLoader()
    {
        QImage image(QSize(640, 400), QImage::Format_RGB32);
        image.fill(QColor(0xFF8FB3E8));
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    QCoro::Task<QByteArray> fetch(QUrl, qint64) override
    {
        QByteArray copy = m_png; // co_return moves from what it is given
        co_return copy;
    }

private:
    QByteArray m_png;
};

const QString kMessageTexts[] = {
    QStringLiteral("好的"),
    QStringLiteral("明天上午十点在三楼会议室开会，请带上合同草稿和上周的报价单。"),
    QStringLiteral("The shipment left the warehouse this morning; tracking should update by tonight."),
    QStringLiteral("收到 我这边先整理一下需求文档，下午发给你们，有问题随时沟通。如果时间来不及的话我们可以把评审挪到周四。"),
};

// A row depends on nothing but i, so runs are repeatable and keys are unique. Since 12 is a
// multiple of both 3 and 4, the remainder that picks the kind also fixes the side and the text: i
// = 16 has remainder 4, is a picture and is always `mine`. A fifth text would break that tie,
// which the mention in case 11 relies on.
ImChatRow rowAt(int i)
{
    ImChatRow model;
    model.key = QStringLiteral("id_%1").arg(i);
    model.mine = i % 3 == 1;
    model.text = kMessageTexts[i % 4];
    model.estimatedHeight = 88;
    switch (i % 12) {
    case 0:
        model.kind = ImChatRowKind::time;
        // Rows here are multiples of 12, so the minutes run 00, 12, 24, 36, 48 and stay below 60;
        // i = 72 gives 21:12.
        model.text = QStringLiteral("昨天 21:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        model.estimatedHeight = 44;
        break;
    case 4:
        model.body = ImBubbleBodyKind::image;
        model.usesBubble = false;
        // Picture rows come every 12, so i % 50 yields 25 different URLs and then repeats: i = 304
        // asks for 4.png again, as i = 4 did.
        model.mediaUrl = QStringLiteral("https://cdn.example.test/%1.png").arg(i % 50);
        model.estimatedHeight = 200;
        break;
    case 6:
        model.body = ImBubbleBodyKind::reply;
        model.quoteAuthor = QStringLiteral("张三");
        model.quotePreview = kMessageTexts[(i + 1) % 4];
        break;
    case 7:
        model.body = ImBubbleBodyKind::audio;
        model.usesBubble = false;
        model.audioKey = model.key;
        // The + 1 keeps the length between 1 and 40 seconds, never zero: i = 43 gives 4.
        model.audioSeconds = i % 40 + 1;
        model.estimatedHeight = 76;
        break;
    case 8:
        model.body = ImBubbleBodyKind::file;
        model.usesBubble = false;
        model.fileName = QStringLiteral("报价单-%1.xlsx").arg(i);
        break;
    case 9:
        model.body = ImBubbleBodyKind::contactCard;
        model.usesBubble = false;
        model.cardTitle = QStringLiteral("李四");
        model.cardLoginId = QStringLiteral("lisi");
        model.estimatedHeight = 104;
        break;
    case 10:
        model.kind = ImChatRowKind::systemLine;
        model.text = QStringLiteral("Bo 邀请 Ann 加入群聊");
        break;
    case 11:
        // 11 % 4 is 3, so this is always the last text, whose first word is two characters long.
        model.mentions = {{0, 2}};
        break;
    default:
        break;
    }
    return model;
}

// Keys run from id_<first> on, so rows(500) ends at id_499 and rowAt(500) can follow it without a
// duplicate.
QList<ImChatRow> rows(int count, int first = 0)
{
    QList<ImChatRow> list;
    list.reserve(count);
    for (int i = first; i < first + count; ++i)
        list.append(rowAt(i));
    return list;
}

// Called by every benchmark before it makes a view, because a filter may run any one of them
// alone. The flag keeps the first loader for the whole process.
void setUpImages()
{
    static bool done = false;
    if (!done) {
        velmora::design::setDefaultImageLoader(std::make_shared<MemoryLoader>());
        done = true;
    }
}

void BM_ImChatList_FirstFrame5000Rows(benchmark::State &state)
{
    setUpImages();
    const QList<ImChatRow> list = rows(5000);
    QImage image(QSize(414, 736), QImage::Format_ARGB32_Premultiplied);
    // An empty view is made and shown off the clock. Timed are setting the rows, going to the end,
    // delivering what that posts, and painting; the rows themselves were generated before the
    // loop.
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<ImChatListView>();
        view->resize(414, 736);
        view->show();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
        view->setRows(list);
        view->list()->jumpToEnd();
        QCoreApplication::sendPostedEvents();
        render(*view, image);
        state.PauseTiming();
        view.reset();
        // Frees what the view left to deleteLater(), off the clock, so that no iteration inherits
        // objects from the one before.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImChatList_FirstFrame5000Rows)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ImChatList_ScrollStep(benchmark::State &state)
{
    setUpImages();
    ImChatListView view;
    view.resize(414, 736);
    view.show();
    view.setRows(rows(5000));
    QCoreApplication::sendPostedEvents();
    QImage image(QSize(414, 736), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    std::vector<double> cpuFrames;
    QElapsedTimer timer;
    QScrollBar *bar = view.list()->verticalScrollBar();
    int offset = 0;
    for (auto _ : state) {
        timer.start();
        const double cpuStart = threadCpuMs();
        // The limit is read anew at each step, so a change in the list's height is respected. By
        // the estimated heights, 12 rows take 1,128 px and 5,000 rows about 470,000 px; 1,500
        // steps cover 145,500 px, so the return to 0 is reached only if the real rows are far
        // lower.
        offset = offset + 97 > view.list()->maxScrollOffset() ? 0 : offset + 97;
        bar->setValue(offset);
        QCoreApplication::sendPostedEvents();
        render(view, image);
        frames.push_back(timer.nsecsElapsed() / 1e6);
        cpuFrames.push_back(threadCpuMs() - cpuStart);
    }
    std::sort(frames.begin(), frames.end());
    std::sort(cpuFrames.begin(), cpuFrames.end());
    // Multiplying before dividing keeps the integer index exact: 1,500 samples give 1485, with 14
    // slower frames above it.
    state.counters["cpu_p99_ms"] = cpuFrames[std::min(cpuFrames.size() - 1, cpuFrames.size() * 99 / 100)];
    state.counters["p50_ms"] = frames[frames.size() / 2];
    state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
    state.counters["built"] = view.list()->builtRowCount();
}
BENCHMARK(BM_ImChatList_ScrollStep)->Unit(benchmark::kMicrosecond)->Iterations(1500);

void BM_ImChatList_ResidentMemory(benchmark::State &state)
{
    setUpImages();
    // Drops pictures cached by earlier benchmarks before the baseline is read, so that they aren't
    // counted as this list's starting point.
    velmora::design::ImageCache::instance().clear();
    const qint64 before = residentKb();
    ImChatListView view;
    view.resize(414, 736);
    view.show();
    view.setRows(rows(int(state.range(0))));
    // Made after the baseline, so its 414 x 736 x 4 bytes, about 1,190 KiB, are part of growth_kb.
    // Both row counts carry the same amount, and it cancels out when they are compared.
    QImage image(QSize(414, 736), QImage::Format_ARGB32_Premultiplied);
    // Opened at the end, as a conversation is: scrolling through all rows would fill the picture cache,
    // which is bounded on its own and is not the list's memory.
    view.list()->jumpToEnd();
    QCoreApplication::sendPostedEvents();
    for (auto _ : state)
        render(view, image);
    // Read after the loop, while the view is alive and has been painted. rss_kb is the whole
    // process, including what earlier benchmarks left resident.
    state.counters["rss_kb"] = double(residentKb());
    state.counters["growth_kb"] = double(residentKb() - before);
    state.counters["built"] = view.list()->builtRowCount();
}
BENCHMARK(BM_ImChatList_ResidentMemory)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond)->Iterations(3);

void BM_ImChatList_AppendOneAt500AndFollow(benchmark::State &state)
{
    setUpImages();
    ImChatListView view;
    view.resize(414, 736);
    view.show();
    QList<ImChatRow> list = rows(500);
    view.setRows(list);
    view.list()->scheduleFollowCheck(true);
    QCoreApplication::sendPostedEvents();
    QImage image(QSize(414, 736), QImage::Format_ARGB32_Premultiplied);
    // Counts on independently of the list's length, which returns to 500 each time, so that an
    // appended key never repeats one still in the list.
    int next = 500;
    QElapsedTimer frame;
    double frameMs = 0;
    for (auto _ : state) {
        list.append(rowAt(next++));
        view.setRows(list);
        view.list()->jumpToEnd(); // where the follow animation ends
        QCoreApplication::sendPostedEvents();
        state.PauseTiming();
        frame.start();
        render(view, image); // the frame that shows it, reported on its own
        frameMs += frame.nsecsElapsed() / 1e6;
        list.removeFirst(); // back to 500 rows
        // The trim is off the clock, but events it posts wait for the next iteration's
        // sendPostedEvents(), which is timed.
        view.setRows(list);
        state.ResumeTiming();
    }
    state.counters["stuck"] = view.list()->stickToBottom();
    // A mean over all iterations, so a single slow frame is smoothed out here.
    state.counters["frame_ms"] = frameMs / double(state.iterations());
}
// 300 appends are 25 full rounds of the 12 kinds of row, so each kind weighs the same in the
// result. Keep the count a multiple of 12.
BENCHMARK(BM_ImChatList_AppendOneAt500AndFollow)->Unit(benchmark::kMicrosecond)->Iterations(300);

} // namespace
