// qelva-desktop: the desktop program. One window showing the embedded user
// interface, with the serial link and the updater behind its command channel.
#include "host/window/startup.hpp"

#ifdef QELVA_DESKTOP_TEST_BUILD
#include "host/window/tests/test_commands.hpp"
#endif

int main(int argc, char** argv) {
    qelva::host::StartOptions options;
    options.files = qelva::host::embedded_files();
#ifdef QELVA_DESKTOP_TEST_BUILD
    qelva::host::test::prepare(options);
#endif
    return qelva::host::start_desktop(argc, argv, options);
}
