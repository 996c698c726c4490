#pragma once

#include <memory>
#include <string_view>

#include <spdlog/logger.h>
#include <spdlog/sinks/sink.h>

namespace qm::log {

// The logger of one target text (a module path such as "quillmere_core::crypto"). All loggers
// write to the same sinks; lines carry the target so one file serves the whole program.
spdlog::logger& get(std::string_view target);

// Sinks shared by every logger, present and future.
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// The line layout: "[2026-12-15][11:29:35][target][LEVEL] message".
inline constexpr const char* kPattern = "[%Y-%m-%d][%H:%M:%S][%n][%L] %v";

}  // namespace qm::log
