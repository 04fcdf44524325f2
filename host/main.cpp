// Process entry of velmorax on Linux. The Win32 entry lives in windows/main_win32.cpp.

#include "linux/host_runner.h"

int main(int argc, char **argv)
{
    return velmora::host::runHost(argc, argv);
}
