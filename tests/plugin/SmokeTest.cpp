/*
 * A processor constructs under a GUI initialiser and exposes 229 parameters.
 */
#include "processor/DRV9Processor.h"

#include <gtest/gtest.h>

TEST (Smoke, Constructs)
{
    juce::ScopedJuceInitialiser_GUI init;
    DRV9Processor p;
    EXPECT_EQ (p.getParameters().size(), 229);
}
