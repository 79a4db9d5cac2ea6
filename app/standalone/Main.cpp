#include "app/standalone/FrontendStandaloneApplication.h"

START_JUCE_APPLICATION (orvo::FrontendStandaloneApplication)
