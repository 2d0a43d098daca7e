#include "engine/AsioDriverList.h"

#include <cstring>

#include "engine/AppSettings.h"

int ReadOutputDeviceSetting()
{
    // (The value belongs to the settings record shared with the design environment.)
    CRegistry registry;
    if (!registry.OpenKey(kSettingsKey, FALSE, TRUE))
        return audio::kOutputAutomatic;
    return registry.ReadInt("Output Device", audio::kOutputAutomatic);
}

CAsioDriverList::CAsioDriverList()
{
    Build(audio::ListDrivers(ReadOutputDeviceSetting()));
}

CAsioDriverList::CAsioDriverList(std::vector<audio::DriverEntry> drivers)
{
    Build(std::move(drivers));
}

CAsioDriverList::~CAsioDriverList() = default;

void CAsioDriverList::Build(std::vector<audio::DriverEntry> drivers)
{
    m_records.reserve(drivers.size());
    for (audio::DriverEntry& entry : drivers) {
        Record r{};
        r.index = int(m_records.size());
        // A longer name is cut to the record's 127 bytes, between letters (LetterSizeAt): a kept
        // letter cut in part would show as other letters.
        const CString& name = entry.name;
        int fits = 0;
        while (fits < name.GetLength() && fits + LetterSizeAt(name, fits) < int(sizeof r.description))
            fits += LetterSizeAt(name, fits);
        std::memcpy(r.description, name.c_str(), size_t(fits));
        r.entry = std::move(entry);
        m_records.push_back(std::move(r));
    }
}

int CAsioDriverList::OpenDriver(int index, audio::Driver** driver)
{
    if (!driver)
        return kAsioDriverNoPlace;
    if (index < 0 || index >= Count())
        return kAsioDriverNotFound;
    Record& r = m_records[size_t(index)];
    if (r.driver)
        return kAsioDriverAlreadyOpen;
    std::unique_ptr<audio::Driver> made = r.entry.create ? r.entry.create() : nullptr;
    if (!made)
        return audio::kNotPresent;
    r.driver = std::move(made);
    *driver = r.driver.get();
    return 0;
}

std::unique_ptr<audio::Driver> CAsioDriverList::MakeDriver(int index) const
{
    if (index < 0 || index >= Count() || !m_records[size_t(index)].entry.create)
        return nullptr;
    return m_records[size_t(index)].entry.create();
}

void CAsioDriverList::ReleaseDriver(int index)
{
    if (index >= 0 && index < Count())
        m_records[size_t(index)].driver.reset();
}

int CAsioDriverList::GetDriverName(int index, char* buffer, int size) const
{
    // (Sizes below 5 leave no room for the cut form and its terminator.)
    if (!buffer || size < 5)
        return kAsioDriverNoPlace;
    if (index < 0 || index >= Count())
        return kAsioDriverNotFound;
    const char* description = m_records[size_t(index)].description;
    const int length = int(std::strlen(description));
    if (length < size) {
        std::memcpy(buffer, description, size_t(length) + 1);
        return 0;
    }
    // Cut between letters (LetterIn): a kept letter cut in part would show as other letters.
    int kept = 0;
    for (int next = 0; next <= size - 4; next += LetterIn(description, length, next))
        kept = next;
    std::memcpy(buffer, description, size_t(kept));
    std::memcpy(buffer + kept, "...", 4);
    return 0;
}
