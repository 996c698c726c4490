#pragma once

#include <string_view>

#include "core/transforms/text/text_result.h"

namespace qm {

// The bases numberToDecimal, numberToHex and numberToBinary write.
enum class NumberBase { Decimal, Hex, Binary };

// A whole number with an optional sign, written in decimal, hexadecimal ("0x" or "#"), binary
// ("0b") or octal ("0o") with "_" between digits at will, rewritten in `base`. Fails with
// invalidNumber, or numberTooLarge outside the signed 128-bit range.
TextResult number_text(std::string_view text, NumberBase base);

}  // namespace qm
