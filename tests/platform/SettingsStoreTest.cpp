#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/SettingsStore.h"
#include "tests/support/TestSupport.h"

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
        setenv("XDG_DATA_HOME", (m_dir.Path() + "/data").c_str(), 1);
    }
    void Write(const std::string& text)
    {
        std::string folder = m_dir.Path() + "/zarvotune";
        std::system(("mkdir -p " + folder).c_str());
        std::ofstream(folder + "/settings.reg") << text;
    }
    zvtest::TempDir m_dir;
};

const char* kKey = "Software\\Pelliqor\\Zarvotune";

}  // namespace

TEST_F(SettingsStoreTest, ReadsTypedValues)
{
    Write("; comment\n"
          "[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n"
          "\"Default Zoom\"=hex:00,00,00,00,00,00,00,40\n"
          "\"Output Device\"=dword:0000000a\n"
          "\"Plugins Folder\"=\"/opt/vst \\\"x\\\" \xC3\xA9\"\n"
          "\"Broken\"=dword:zz\n");
    EXPECT_TRUE(SettingsKeyExists(HKEY_CURRENT_USER, kKey));
    EXPECT_TRUE(SettingsKeyExists(HKEY_CURRENT_USER, "software\\pelliqor"));
    EXPECT_FALSE(SettingsKeyExists(HKEY_CURRENT_USER, "Software\\Other"));

    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(SettingsQueryValue(HKEY_CURRENT_USER, kKey, "default zoom", &type, &data));
    EXPECT_EQ(type, REG_BINARY);
    ASSERT_EQ(data.size(), 8u);
    double zoom;
    std::memcpy(&zoom, data.data(), 8);
    EXPECT_EQ(zoom, 2.0);

    ASSERT_TRUE(SettingsQueryValue(HKEY_CURRENT_USER, kKey, "Output Device", &type, &data));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(zvtest::Hex(data), "0A 00 00 00");

    ASSERT_TRUE(SettingsQueryValue(HKEY_CURRENT_USER, kKey, "Plugins Folder", &type, &data));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string("/opt/vst \"x\" \xE9", 14) + '\0');

    EXPECT_FALSE(SettingsQueryValue(HKEY_CURRENT_USER, kKey, "Broken", &type, &data));
    EXPECT_FALSE(SettingsQueryValue(HKEY_CURRENT_USER, kKey, "Missing", &type, &data));
}

TEST_F(SettingsStoreTest, InstallFolderHasAMachineDefault)
{
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(SettingsQueryValue(HKEY_LOCAL_MACHINE, "Software\\Pelliqor\\zarvotune_0_9_5", "Install Folder",
                                   &type, &data));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(reinterpret_cast<const char*>(data.data()), (m_dir.Path() + "/data/zarvotune").c_str());
    EXPECT_FALSE(SettingsKeyExists(HKEY_CURRENT_USER, kKey));
    EXPECT_TRUE(SettingsCreateKey(HKEY_CURRENT_USER, kKey));
    EXPECT_TRUE(SettingsKeyExists(HKEY_CURRENT_USER, kKey));
}

TEST_F(SettingsStoreTest, HexValuesGoOnOverWrappedLines)
{
    Write("[HKEY_CURRENT_USER\\Software\\Pelliqor\\Zarvotune]\n"
          "\"Window Position\"=hex:2c,00,00,00,\\\n"
          "  02,00,\\\r\n"
          "  00,00\n"
          "; a comment ending in \\\n"
          "\"Next\"=dword:00000001\n");
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(SettingsQueryValue(HKEY_CURRENT_USER, kKey, "Window Position", &type, &data));
    EXPECT_EQ(zvtest::Hex(data), "2C 00 00 00 02 00 00 00");
    EXPECT_TRUE(SettingsQueryValue(HKEY_CURRENT_USER, kKey, "Next", &type, &data));
}
