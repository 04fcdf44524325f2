#pragma once

namespace velmora::async {

// Lets the heap of a worker thread keep the memory its work freed, so that the next large result built
// there does not fault every page in again. Called once before the first work goes to a worker.
void keepWorkerHeapWarm();

} // namespace velmora::async
