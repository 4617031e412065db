#pragma once
// Only in the test build of the desktop program (qelva-desktop-fixture):
// commands that exercise the channel, and a scripted save dialog.
#include "host/window/startup.hpp"

namespace qelva::host::test {

// test_echo returns its arguments; test_fail fails with args.message;
// test_sleep waits args.ms milliseconds on its worker thread and returns
// them. When QELVA_TEST_SAVE_DIR is set, the save dialog answers at once
// with that folder and the suggested name, or cancels when the suggested
// name starts with "cancel".
void prepare(StartOptions& options);

}  // namespace qelva::host::test
