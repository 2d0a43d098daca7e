/*
 * Passes the single install call on to five family installers, one after another, and keeps no
 * state itself.
 */
#include "app/ComponentMakers.h"

#include "components/data/DataMakers.h"
#include "components/graphics/GraphicsMakers.h"
#include "components/stream/StreamMakers.h"
#include "model/ModelMakers.h"
#include "runtime/RuntimeMakers.h"

void InstallComponentMakers()
{
    InstallModelMakers();
    InstallRuntimeMakers();
    InstallStreamMakers();
    InstallGraphicsMakers();
    InstallDataMakers();
}
