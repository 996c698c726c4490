// Text recognition as a module of its own, loaded by the program at the first recognition: the
// recognition library and its image libraries stay out of every start. What else it uses it
// takes from the program, which exports its symbols for it.

#include "app/startup/text_recognition_module.h"

#include "platform/ocr/tesseract_text_recognition.h"

extern "C" __attribute__((visibility("default"))) void quillmere_text_recognition(
    const qm::os::Locale* locale, std::shared_ptr<const qm::OcrPlatform>* out) {
  *out = std::make_shared<const qm::platform::TesseractTextRecognition>(*locale);
}

static_assert(std::is_same_v<decltype(quillmere_text_recognition), qm::app::TextRecognitionEntry>);
