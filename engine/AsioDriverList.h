// The list of the audio drivers the host can open: our drivers (platform/audio), one record
// each, with the driver object while it is open. Row i of the ASIO In and ASIO Out
// components is driver i.
//
// The list is made on first use from the "Output Device" setting (which of our drivers comes
// first, see audio::ListDrivers) and lives until the end of the process, unless the host is
// told to replace it (tests, headless runs) or to tear down (AsioDriverCommand 5). Each
// driver reads its own settings whenever it is opened.
//
// GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/audio/AudioDriver.h"

// Results of the list's operations besides 0 and a driver's own error codes.
enum : int {
    kAsioDriverNoPlace = -5001,      // no place for the result was given
    kAsioDriverAlreadyOpen = -5002,
    kAsioDriverNotFound = -5003,     // no record has that index
};

class CAsioDriverList {
public:
    // Our drivers, in the order the "Output Device" setting gives.
    CAsioDriverList();
    // The given drivers, in that order.
    explicit CAsioDriverList(std::vector<audio::DriverEntry> drivers);
    // Deletes every open driver object with its record.
    ~CAsioDriverList();
    CAsioDriverList(const CAsioDriverList&) = delete;
    CAsioDriverList& operator=(const CAsioDriverList&) = delete;

    int Count() const { return int(m_records.size()); }
    // Makes the driver object of record `index` (not yet initialised) and keeps it in the
    // record: kAsioDriverNoPlace without `driver`, kAsioDriverNotFound, kAsioDriverAlreadyOpen,
    // audio::kNotPresent when the object cannot be made, else 0.
    int OpenDriver(int index, audio::Driver** driver);
    // A driver object of record `index` as OpenDriver would make it (not initialised), kept by
    // the caller alone: what the driver would do can be looked at before it is chosen. Null
    // for an unknown index.
    std::unique_ptr<audio::Driver> MakeDriver(int index) const;
    // Deletes the open driver object of record `index` (the driver must be stopped and its
    // buffers disposed); nothing for a closed or unknown record.
    void ReleaseDriver(int index);
    // Copies the description into buffer; one of `size` or more bytes is cut to the letters of
    // its first size - 4 bytes (never part of a kept letter) and "...". kAsioDriverNoPlace without
    // a buffer (or with a size below 5), kAsioDriverNotFound for an unknown index, else 0.
    int GetDriverName(int index, char* buffer, int size) const;

private:
    struct Record {
        int index;
        audio::DriverEntry entry;   // how to make the driver
        char description[128];      // at most 127 characters
        std::unique_ptr<audio::Driver> driver;   // while open
    };
    void Build(std::vector<audio::DriverEntry> drivers);

    std::vector<Record> m_records;
};

// The "Output Device" setting: which of our drivers the list shows first (audio::OutputDevice).
int ReadOutputDeviceSetting();
