#include "engine/TarnwickAudioProcessor.h"

void TarnwickAudioProcessor::parametersChanged() {}

juce::StereoSample TarnwickAudioProcessor::processStereoSample (juce::StereoSample input)
{
    return input;
}

juce::StereoSample TarnwickAudioProcessor::processSlowedSample (juce::StereoSample input)
{
    return input;
}
