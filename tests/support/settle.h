#pragma once

#include <chrono>

// Returns once every timer that is due within `delay` from now has fired and every job the current
// store had queued has completed on the UI thread. A check that nothing happened, made after it,
// cannot pass just because the work was late. Timers started later are not waited for.
// False when that did not happen within a generous bound.
[[nodiscard]] bool settle(std::chrono::milliseconds delay = std::chrono::milliseconds(0));
