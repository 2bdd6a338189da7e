#pragma once

#include <string_view>

#include "config/presentation_sections.h"
#include "core/result.h"
#include "ui/video/resolve.h"

// "Open external": the stream in a media player window of its own, or the configured address
// handed to the system's opener.
namespace korvane::ui {

// The success text, or the error text when not even the opener could be started. Blocks while
// the address is resolved (its children run under `watch`); the started program runs on by
// itself (a reaper collects it).
Result<std::string> launch_native_embed(std::string_view address, config::WebEmbedKind kind, bool muted,
                                        const StreamLookups& lookups = {}, const ChildWatch& watch = {});

}  // namespace korvane::ui
