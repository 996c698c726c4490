#pragma once

#include <memory>

namespace qm {
class OcrPlatform;
}

namespace qm::app {

class StateStore;

// The popup's install step: the transform service over the system's text recognition. The record
// joins `records`.
void install_popup(std::shared_ptr<const OcrPlatform> ocr, StateStore& records);

}  // namespace qm::app
