#pragma once

#include <cstddef>

namespace qm {
class BlobFiles;
class ClipStore;
class SettingsStore;
}  // namespace qm

namespace qm::app {

class StartupClock;

// Fills an empty history with ten sample clips (two pinned, the newest two minutes old) and,
// when no program is excluded yet, three sample excluded programs. A history that holds clips is
// left alone. The picture sample's picture goes into `blobs`. Only logs; answers how many clips
// were stored.
std::size_t seed_demo_data(ClipStore& store, const BlobFiles& blobs, SettingsStore& settings, StartupClock& clock);

}  // namespace qm::app
