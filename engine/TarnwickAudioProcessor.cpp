/*
 * Builds the processor: four switches and two float parameters, and one 2x and one 4x oversampler
 * per stream, whose working memory is allocated once here for BlockUpsampler::maximumFeed samples.
 * It also answers the host's fixed queries on name, programs, MIDI, editor and bus layouts, and
 * provides the factory the host calls.
 */
#include "engine/TarnwickAudioProcessor.h"

#include "editor/TarnwickAudioProcessorEditor.h"

namespace
{
std::unique_ptr<juce::dsp::Oversampling<float>> makeEngineOversampler (size_t stages)
{
    // Two channels of half-band equiripple FIR stages, each doubling the rate, so 1 stage gives 2x
    // and 2 give 4x; maximum quality and integer latency are off.
    return std::make_unique<juce::dsp::Oversampling<float>> (2,
                                                             stages,
                                                             juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                             false,
                                                             false);
}

juce::AudioParameterBool* makeSwitch (const char* id, const char* name)
{
    // Every switch starts off, and its parameter ID carries version hint 0.
    return new juce::AudioParameterBool (juce::ParameterID { id, 0 }, name, false);
}
} // namespace

TarnwickAudioProcessor::TarnwickAudioProcessor()
    : AudioProcessorBrevoxa (BusesProperties()
                                 .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // These entries are handed to Block Size together with their count, so their order is the
    // order of its choices, "bar" first.
    blockSizeChoices = { "bar", "half", "4th", "8th", "16th" };

    // addParameter hands ownership to the processor; only the raw pointer is kept for reading the
    // values.
    addParameter (noiseParam = makeSwitch ("noise", "Noise & Clicks"));
    addParameter (halfSpeedParam = makeSwitch ("speedh", "Half Speed"));
    addParameter (quarterSpeedParam = makeSwitch ("speedq", "Quarter Speed"));
    addParameter (blendParam = makeSwitch ("speedblend", "Blend"));

    addParameter (blockSizeParam = new juce::AudioParameterFloatBrevoxa ("bloksize",
                                                                         "Block Size",
                                                                         0.0f,
                                                                         1.0f,
                                                                         3,
                                                                         blockSizeChoices,
                                                                         (juce::int32) blockSizeChoices.size()));

    addParameter (fadeOffsetParam = new juce::AudioParameterFloatBrevoxa ("xfade",
                                                                          "Fade Offset",
                                                                          0.00010001f,
                                                                          0.20001f,
                                                                          0.31f,
                                                                          juce::AudioParameterFloatBrevoxa::durationMode,
                                                                          "s"));

    // Same order as the header documents: noise, half speed, quarter speed, blend.
    buttonParams = { noiseParam, halfSpeedParam, quarterSpeedParam, blendParam };

    // Each stream has its own pair, so resetting stream A's filter memory when it primes leaves
    // stream B's collection untouched.
    oversampler2xA = makeEngineOversampler (1);
    oversampler2xB = makeEngineOversampler (1);
    oversampler4xA = makeEngineOversampler (2);
    oversampler4xB = makeEngineOversampler (2);

    // The oversamplers never take more than maximumFeed samples in one call, whatever the block
    // length, so their memory is allocated here once and never again.
    for (auto* o : { oversampler2xA.get(), oversampler2xB.get(), oversampler4xA.get(), oversampler4xB.get() })
        o->initProcessing ((size_t) BlockUpsampler::maximumFeed);
}

TarnwickAudioProcessor::~TarnwickAudioProcessor()
{
    // The oversamplers are destroyed first, before the remaining members and the base class.
    oversampler2xA.reset();
    oversampler2xB.reset();
    oversampler4xA.reset();
    oversampler4xB.reset();
}

const juce::String TarnwickAudioProcessor::getName() const { return "Brevoxa Tarnwick"; }
void TarnwickAudioProcessor::releaseResources() {}
double TarnwickAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool TarnwickAudioProcessor::acceptsMidi() const { return false; }
bool TarnwickAudioProcessor::producesMidi() const { return false; }
bool TarnwickAudioProcessor::isMidiEffect() const { return false; }
// A single unnamed program; selecting or renaming it does nothing.
int TarnwickAudioProcessor::getNumPrograms() { return 1; }
int TarnwickAudioProcessor::getCurrentProgram() { return 0; }
void TarnwickAudioProcessor::setCurrentProgram (int) {}
const juce::String TarnwickAudioProcessor::getProgramName (int) { return {}; }
void TarnwickAudioProcessor::changeProgramName (int, const juce::String&) {}

bool TarnwickAudioProcessor::hasEditor() const { return true; }
juce::AudioProcessorEditor* TarnwickAudioProcessor::createEditor() { return new TarnwickAudioProcessorEditor (*this); }

bool TarnwickAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    // Only mono or stereo output is accepted, and the input must be the same set; for example,
    // mono in with stereo out is refused.
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the new processor.
    return new TarnwickAudioProcessor();
}
