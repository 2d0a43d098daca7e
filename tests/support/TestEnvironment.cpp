// Keeps every test program away from the user's own settings and install folder: before any
// test runs, the settings store's folders point into a fresh folder that goes with the
// process. Tests that need particular settings point them elsewhere themselves.
#include <cstdlib>

#include "tests/support/TestSupport.h"

namespace {

struct IsolatedSettingsFolders {
    IsolatedSettingsFolders()
    {
        setenv("XDG_CONFIG_HOME", folder.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
    }
    zvtest::TempDir folder;
};

IsolatedSettingsFolders g_isolatedSettingsFolders;

}  // namespace
