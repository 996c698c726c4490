#include "core/transforms/text/qr_encode_seam.h"

namespace qm {

TransformOutput qr_encode_output(std::string_view /*text*/) { return failed_output(TransformError::QrTooLong); }

}  // namespace qm
