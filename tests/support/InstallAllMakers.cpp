// Linked into every test program that makes components through the factory: the factory makes
// every family's classes, as the application's start-up arranges.
#include "app/ComponentMakers.h"

namespace {

struct SInstallAllMakers {
    SInstallAllMakers() { InstallComponentMakers(); }
};

const SInstallAllMakers s_installAllMakers;

}  // namespace
