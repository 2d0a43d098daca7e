// The makers of the data and logic components (see model/FactoryTable.h).
#include "components/data/DataMakers.h"

#include "model/FactoryTable.h"

void InstallDataMakers()
{
    // No data component class is built yet; each joins here with its rows.
}
