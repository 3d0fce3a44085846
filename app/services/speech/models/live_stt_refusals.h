#pragma once

// What a download of a model set from an address set by hand ended in, remembered across recordings and
// runs: the recogniser refused the files that address served (another version of the model), so a
// recording's start does not download the same files again. A refusal belongs to the engine's set and
// to the address settings whose files were refused, with the addresses they held: it holds while every
// one of them holds its address (the recogniser judges the set's files together, so a change of any of
// them may make a set it loads), and goes when the student asks for a download (the speech-model sheet).
// Kept in the preference store under preference_keys::kLiveSttRefusedAddresses, one entry per engine:
// its name, then "<setting>=<address>" for each refused setting, separated by blanks.

#include "services/speech/models/live_stt_model.h"

#include <QStringList>

class PreferenceStore;

namespace live_stt_refusals {

// Notes that the recogniser refused the files that the settings `settings` (preference keys, as
// LiveSttDownloadError::settings names them) served to the engine's set from the addresses of `sources`.
void remember(PreferenceStore& store, const LiveSttModelSources& sources, LiveSttEngine engine,
              const QStringList& settings);

// The settings of the engine's refusal when each still holds the refused address in `sources`; empty
// when there is no refusal or an address has changed.
QStringList refusedSettings(const PreferenceStore& store, const LiveSttModelSources& sources, LiveSttEngine engine);

// The failure that a held-back download of the engine's set ends in: an `otherVersion` one naming
// `settings`, without a retry.
LiveSttDownloadError heldBack(LiveSttEngine engine, const QStringList& settings);

// Forgets the refusal of the engine's set (the student asks for a download).
void forget(PreferenceStore& store, LiveSttEngine engine);

}  // namespace live_stt_refusals
