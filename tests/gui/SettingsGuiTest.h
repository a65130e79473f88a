#pragma once
// The window with what it remembers between runs, in a configuration folder
// of the test's own.

#include "GuiTestSupport.h"

#include "app/WindowSettings.h"

class CSettingsGuiTest : public CGuiTest {
protected:
    void SetUp() override {
        m_strOldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        CGuiTest::SetUp();
        m_pSettings = std::make_unique<CWindowSettings>();
        m_pFrame->SetSettings(m_pSettings.get());
    }
    void TearDown() override {
        CGuiTest::TearDown();
        m_pSettings.reset();
        qputenv("XDG_CONFIG_HOME", m_strOldConfig);
    }

    QTemporaryDir m_config;
    QByteArray m_strOldConfig;
    std::unique_ptr<CWindowSettings> m_pSettings;
};
