#include "engine/TarnwickAudioProcessor.h"

void TarnwickAudioProcessor::prepareToPlay (double, int)
{
    lastPpqPosition = -10000.0;
    resyncNeeded.store (true, std::memory_order_relaxed);
    updateBlockLength();
}

void TarnwickAudioProcessor::prepareBlock (juce::AudioBuffer<float>&, int)
{
    updateBlockLength();
}

void TarnwickAudioProcessor::updateBlockLength() {}

void TarnwickAudioProcessor::resizeBlockBuffers() {}
