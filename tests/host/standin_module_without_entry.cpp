// A library in place of data/app.so that exports no module entry.

#include <QtGlobal>

extern "C" Q_DECL_EXPORT int velmora_not_the_entry()
{
    return 0;
}
