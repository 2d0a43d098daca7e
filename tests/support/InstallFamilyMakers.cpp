// Linked into a test program for each family its zv_test line names among its MAKERS: the factory
// makes that family's classes, installed before any test runs, as the application's start-up
// does. tests/CMakeLists.txt builds this file once per family, naming the family's makers header
// (ZV_MAKERS_HEADER) and install function (ZV_INSTALL_MAKERS).
#include ZV_MAKERS_HEADER

namespace {

struct SInstallFamilyMakers {
    SInstallFamilyMakers() { ZV_INSTALL_MAKERS(); }
};

const SInstallFamilyMakers s_installFamilyMakers;

}  // namespace
