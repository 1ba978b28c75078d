#include "engine/TarnwickAudioProcessor.h"

#include <gtest/gtest.h>

TEST (ProductProcessor, ParametersInOrder)
{
    TarnwickAudioProcessor processor;
    EXPECT_EQ (processor.getParameters().size(), 6);
}
