#include "TestHost.h"

#include <gtest/gtest.h>

using tarnwick::testing::HostedPlugin;

TEST (HostSpine, PublishesSixParametersThenBypass)
{
    HostedPlugin plugin;
    ASSERT_TRUE (plugin.isLoaded());

    struct Expected
    {
        const char* name;
        float defaultValue;
    };

    const Expected expected[] = {
        { "Noise & Clicks", 0.0f }, { "Half Speed", 0.0f }, { "Quarter Speed", 0.0f },
        { "Blend", 0.0f },          { "Block Size", 0.75f }, { "Fade Offset", 0.31f },
        { "Bypass", 0.0f },
    };

    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 7);

    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (params[i]->getName (1024), juce::String (expected[i].name));
        EXPECT_NEAR (params[i]->getDefaultValue(), expected[i].defaultValue, 1.0e-6f);
        EXPECT_NEAR (params[i]->getValue(), expected[i].defaultValue, 1.0e-6f);
    }
}
