#pragma once

#include <expected>
#include <string_view>

#include "core/keys/field_key.h"
#include "core/settings/app_settings.h"

namespace qm {

// Whether a candidate for the role is free: it parses, differs from the other field key in
// force, and equals none of the seven global hotkeys.
std::expected<void, FieldKeyError> check_field_key(FieldKeyRole role, std::string_view text,
                                                   const AppSettings& settings);

// The first free spare key of the role, else the role's default even if that collides.
FieldKey pick_spare_field_key(FieldKeyRole role, const AppSettings& settings);

}  // namespace qm
