#pragma once

#include <memory>
#include <string_view>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

namespace qm::log {

// The logger of one target text (a module path such as "quillmere_core::crypto"). All loggers
// write to the same sinks; lines carry the target so one file serves the whole program.
spdlog::logger& get(std::string_view target);

// Sinks shared by every logger, present and future. Each sink gets the line layout
// "[2026-12-15][11:29:35][ERROR][target] message" (local time; levels ERROR, WARN, INFO, DEBUG,
// TRACE); making a logger later leaves it as it is.
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// A formatter of that line layout, for a sink that is not shared through add_sink.
std::unique_ptr<spdlog::formatter> line_formatter();

}  // namespace qm::log
