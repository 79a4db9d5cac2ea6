#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace orvo::testing
{

/** A fixture of tests/data/neural/ parsed as JSON. */
inline nlohmann::json loadNeuralFixture (const char* name)
{
    std::ifstream in (juce::File (ORVO_TEST_DATA_DIR).getChildFile ("neural").getChildFile (name).getFullPathName().toStdString());
    return nlohmann::json::parse (in);
}

/** The value a JSON document stands for, as scripts hand documents to the networks. */
inline juce::var toVar (const nlohmann::json& j)
{
    return juce::JSON::parse (juce::String (j.dump()));
}

} // namespace orvo::testing
