#include <gst/gst.h>

#include "joined_task_pool.h"

#include <system_error>
#include <thread>

namespace velmora::testservice {
namespace {

// A task pool that starts a thread for every task it is given and joins it when the task is joined.
struct JoinedTaskPool
{
    GstTaskPool parent;
};

struct JoinedTaskPoolClass
{
    GstTaskPoolClass parent_class;
};

G_DEFINE_TYPE(JoinedTaskPool, joined_task_pool, GST_TYPE_TASK_POOL)

// Nothing to set up or free: each thread belongs to its task, and its handle goes when it is joined.
void prepareNothing(GstTaskPool *, GError **) {}
void cleanUpNothing(GstTaskPool *) {}

gpointer startThread(GstTaskPool *, GstTaskPoolFunction function, gpointer data, GError **error)
{
    try {
        return new std::thread(function, data);
    } catch (const std::system_error &failure) {
        // The task reports it and does not start.
        g_set_error(error, G_THREAD_ERROR, G_THREAD_ERROR_AGAIN, "cannot start a streaming thread: %s", failure.what());
        return nullptr;
    }
}

void joinThread(GstTaskPool *, gpointer handle)
{
    auto *thread = static_cast<std::thread *>(handle);
    thread->join();
    delete thread;
}

void letThreadGo(GstTaskPool *, gpointer handle)
{
    // A handle given up without a join: its thread ends on its own once the task function returns.
    auto *thread = static_cast<std::thread *>(handle);
    thread->detach();
    delete thread;
}

void joined_task_pool_class_init(JoinedTaskPoolClass *type)
{
    type->parent_class.prepare = prepareNothing;
    type->parent_class.cleanup = cleanUpNothing;
    type->parent_class.push = startThread;
    type->parent_class.join = joinThread;
    type->parent_class.dispose_handle = letThreadGo;
}

void joined_task_pool_init(JoinedTaskPool *) {}

GstTaskPool *sharedPool()
{
    // One for the process, kept to its end: it holds no threads of its own.
    static GstTaskPool *const pool = GST_TASK_POOL(gst_object_ref_sink(g_object_new(joined_task_pool_get_type(), nullptr)));
    return pool;
}

} // namespace

void joinStreamingThreads(GstMessage *message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STREAM_STATUS)
        return;
    GstStreamStatusType type = GST_STREAM_STATUS_TYPE_CREATE;
    gst_message_parse_stream_status(message, &type, nullptr);
    if (type != GST_STREAM_STATUS_TYPE_CREATE)
        return;
    const GValue *object = gst_message_get_stream_status_object(message);
    if (object && G_VALUE_HOLDS_OBJECT(object) && GST_IS_TASK(g_value_get_object(object)))
        gst_task_set_pool(GST_TASK(g_value_get_object(object)), sharedPool());
}

} // namespace velmora::testservice
