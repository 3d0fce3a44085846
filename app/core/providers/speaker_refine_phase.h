#pragma once

// The phases of a speaker refinement run that the course pipeline reports for a recording.
enum class SpeakerRefinePhase { started, succeeded, failed };
